/*
 * Reads built-in files from the program's GResource bundle, building each path from one common
 * root.
 */
#include "app/linux/gtk/resources.hpp"

#include <gio/gio.h>

#include "platform/linux/gobject_ptr.hpp"

extern "C" void vantiro_resources_register_resource(void);

namespace vantiro::desktop {
namespace {

constexpr std::string_view kRoot = "/app/vantiro/";

}  // namespace

void register_resources() {
  // A static local is initialised once, even with concurrent callers, so repeated calls do not
  // register the bundle again.
  static const bool registered = [] {
    vantiro_resources_register_resource();
    return true;
  }();
  (void)registered;
}

std::string interface_resource(std::string_view path) {
  return std::string(kRoot) + "interface/" + std::string(path);
}

std::string resource_text(std::string_view path) {
  const std::string full = std::string(kRoot) + std::string(path);
  GBytesPtr data(g_resources_lookup_data(full.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
  if (!data)
    return {};
  gsize size = 0;
  const auto* bytes = static_cast<const char*>(g_bytes_get_data(data.get(), &size));
  // Copied out, because the bytes are released on return.
  return std::string(bytes, size);
}

}  // namespace vantiro::desktop

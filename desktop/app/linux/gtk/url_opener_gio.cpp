/*
 * Launches a URL's default handler, turning a GLib error into a failed Status.
 */
#include "app/linux/gtk/url_opener_gio.hpp"

#include <gio/gio.h>

#include "platform/linux/gobject_ptr.hpp"

namespace vantiro::desktop {

Status GioUrlOpener::open(const std::string& url) {
  GErrorSlot error;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, error.out())) {
    return make_error(error.message());
  }
  // Means launched only: the handler may still fail.
  return {};
}

}  // namespace vantiro::desktop

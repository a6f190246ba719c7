/*
 * Tells a Wayland session by two environment variables; an empty WAYLAND_DISPLAY counts as unset,
 * and either variable is enough.
 */
#include "wayland/wayland_session.hpp"

#include <cstdlib>
#include <string_view>

namespace vantiro::recorder::linux_platform {

bool is_wayland_session() {
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* type = std::getenv("XDG_SESSION_TYPE");
  return (display != nullptr && *display != '\0') ||
         (type != nullptr && std::string_view(type) == "wayland");
}

}  // namespace vantiro::recorder::linux_platform

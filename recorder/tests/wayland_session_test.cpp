// Which screen source a session needs.
#include "wayland/wayland_session.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "scoped_env.hpp"

namespace vantiro::recorder::linux_platform {
namespace {

using testing::ScopedEnv;

// A display name that is present and not empty outranks the session type, so "wayland-1" with
// "x11" expects true. An empty one does not count: "" with "tty" expects false, and with no
// display only the type "wayland" gives true.
TEST(WaylandSession, TheSessionTypeDecidesTheSource) {
  struct Case {
    std::optional<std::string> wayland_display;
    std::optional<std::string> session_type;
    bool wayland;
  };
  const Case cases[] = {
      {"wayland-0", std::nullopt, true},
      {std::nullopt, "wayland", true},
      {"wayland-1", "x11", true},
      {std::nullopt, "x11", false},
      {"", "tty", false},
      {std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    // Built inside the loop, so each row's environment object is destroyed before the next one is
    // made.
    const ScopedEnv env{{"WAYLAND_DISPLAY", c.wayland_display},
                        {"XDG_SESSION_TYPE", c.session_type}};
    EXPECT_EQ(is_wayland_session(), c.wayland)
        << c.wayland_display.value_or("(unset)") << " " << c.session_type.value_or("(unset)");
  }
}

}  // namespace
}  // namespace vantiro::recorder::linux_platform

#pragma once
// Running the GLib main loop from a test until something holds.
#include <glib.h>

#include <chrono>
#include <functional>

namespace vantiro::desktop::testing {

// Runs the main loop until `done` holds; false when it still does not after `bound`.
inline bool spin_until(const std::function<bool()>& done,
                       std::chrono::seconds bound = std::chrono::seconds(60)) {
  const auto give_up = std::chrono::steady_clock::now() + bound;
  // A tick, so that an idle loop still comes back to look at `done`.
  const guint tick = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool held = done();
  while (!held && std::chrono::steady_clock::now() < give_up) {
    g_main_context_iteration(nullptr, TRUE);
    held = done();
  }
  g_source_remove(tick);
  return held;
}

}  // namespace vantiro::desktop::testing

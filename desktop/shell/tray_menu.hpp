#pragma once
// The tray menu: its fixed entries and what choosing one does. The platform tray
// (app/linux/gtk/tray_indicator) builds the menu from this table and calls
// `handle_tray_item` on the main thread with the chosen entry's identifier.
#include <span>
#include <string_view>

namespace vantiro::desktop {

struct TrayEntry {
  std::string_view id;  // empty for a separator
  std::string_view label;
};

std::span<const TrayEntry> tray_entries();

inline constexpr std::string_view kTrayTooltip = "Vantiro Desktop";

// What the menu needs of the window "main" and the application.
class TrayTarget {
 public:
  virtual ~TrayTarget() = default;
  // False when the window "main" does not exist (then nothing else is called).
  virtual bool has_main_window() = 0;
  virtual void show_window() = 0;
  virtual void focus_window() = 0;
  // Runs the script in the window's page without waiting for it.
  virtual void run_script(std::string_view script) = 0;
  virtual void quit(int exit_status) = 0;
};

// Exact, case-sensitive identifiers; unknown ones ("auto" included) do nothing.
void handle_tray_item(std::string_view id, TrayTarget& target);

}  // namespace vantiro::desktop

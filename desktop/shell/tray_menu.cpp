#include "shell/tray_menu.hpp"

#include <array>

#include "shell/page_script.hpp"

namespace vantiro::desktop {
namespace {

constexpr std::array<TrayEntry, 6> kEntries = {{
    {"record", "Start Recording"},
    {"", ""},
    {"auto", "Auto-record: On"},
    {"settings", "Settings"},
    {"", ""},
    {"quit", "Quit Vantiro"},
}};

void bring_forward(TrayTarget& target, std::string_view hash) {
  if (!target.has_main_window())
    return;
  target.show_window();
  target.focus_window();
  target.run_script(set_hash_script(hash));
}

}  // namespace

std::span<const TrayEntry> tray_entries() {
  return kEntries;
}

void handle_tray_item(std::string_view id, TrayTarget& target) {
  if (id == "record") {
    bring_forward(target, "#record");
  } else if (id == "settings") {
    bring_forward(target, "#settings");
  } else if (id == "quit") {
    target.quit(0);
  }
}

}  // namespace vantiro::desktop

// The tray menu's entries and what choosing each one does to the window.
#include "shell/tray_menu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantiro::desktop {
namespace {

class RecordingTarget : public TrayTarget {
 public:
  explicit RecordingTarget(bool window) : window_(window) {}
  bool has_main_window() override { return window_; }
  void show_window() override { steps.push_back("show"); }
  void focus_window() override { steps.push_back("focus"); }
  void run_script(std::string_view script) override {
    steps.push_back("script " + std::string(script));
  }
  void quit(int status) override { steps.push_back("quit " + std::to_string(status)); }

  std::vector<std::string> steps;

 private:
  bool window_;
};

TEST(TrayMenuTest, HasTheFixedEntriesInOrder) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& entry : tray_entries())
    entries.emplace_back(entry.id, entry.label);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"record", "Start Recording"}, {"", ""}, {"auto", "Auto-record: On"},
      {"settings", "Settings"},      {"", ""}, {"quit", "Quit Vantiro"}};
  EXPECT_EQ(entries, expected);
}

TEST(TrayMenuTest, EachItemDoesItsSteps) {
  struct Case {
    const char* id;
    bool window;
    std::vector<std::string> steps;
  };
  const Case cases[] = {
      {"record", true, {"show", "focus", "script window.location.hash = \"#record\";"}},
      {"settings", true, {"show", "focus", "script window.location.hash = \"#settings\";"}},
      {"settings", false, {}},
      {"quit", true, {"quit 0"}},
      {"quit", false, {"quit 0"}},
      {"auto", true, {}},
      {"Settings", true, {}},
      {"", true, {}},
  };
  for (const auto& item : cases) {
    RecordingTarget target(item.window);
    handle_tray_item(item.id, target);
    EXPECT_EQ(target.steps, item.steps) << item.id << " window=" << item.window;
  }
}

}  // namespace
}  // namespace vantiro::desktop

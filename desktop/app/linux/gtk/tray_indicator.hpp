#pragma once
// The tray item on libayatana-appindicator3 (StatusNotifierItem with its menu exported
// over dbusmenu). Built once from the tray menu table; menu choices go to
// `handle_tray_item` on the main thread.
#include <memory>
#include <string>

#include "shell/tray_menu.hpp"
#include "vantiro/result.hpp"

namespace vantiro::desktop {

class TrayIndicator {
 public:
  virtual ~TrayIndicator() = default;
};

// `icon_png` is the tray image (PNG bytes); `target` must outlive the tray item.
// Fails, naming the cause, when the item or its menu cannot be made.
Result<std::unique_ptr<TrayIndicator>> create_tray_indicator(const std::string& icon_png,
                                                             TrayTarget& target);

}  // namespace vantiro::desktop

#pragma once
// The desktop's clipboard through GTK: text, and PNG images decoded by GdkPixbuf.
#include "shell/clipboard.hpp"

namespace vantiro::desktop {

class GtkClipboard final : public Clipboard {
 public:
  Status set_text(const std::string& text) override;
  Status set_png(const std::string& png) override;
};

}  // namespace vantiro::desktop

#pragma once
// The desktop facilities on GTK and GIO: native file choosers, the default URL handler,
// the clipboard.
#include <gtk/gtk.h>

#include <functional>

#include "shell/desktop_services.hpp"

namespace vantiro::desktop {

class GtkFileDialogs final : public FileDialogs {
 public:
  // `parent` answers the window the dialogs belong to (may be null).
  explicit GtkFileDialogs(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}
  void show(const DialogRequest& request,
            std::function<void(std::optional<std::string>)> done) override;

 private:
  std::function<GtkWindow*()> parent_;
};

class GioUrlOpener final : public UrlOpener {
 public:
  Status open(const std::string& url) override;
};

class GtkClipboardService final : public Clipboard {
 public:
  Status set_text(const std::string& text) override;
  Status set_png(const std::string& png) override;
};

}  // namespace vantiro::desktop

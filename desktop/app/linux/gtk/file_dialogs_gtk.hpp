#pragma once
// The desktop's file chooser on GTK: the native chooser dialog, modal to the window.
#include <gtk/gtk.h>

#include <functional>

#include "shell/file_dialogs.hpp"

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

}  // namespace vantiro::desktop

#pragma once
// The shell's facilities that need the desktop (dialogs, opener, clipboard), as the bridge
// sees them. Linux implementations live in app/linux/gtk/; tests use fakes. All
// methods are called on the main thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vantiro/result.hpp"

namespace vantiro::desktop {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot: "mp4"
};

struct DialogRequest {
  enum class Kind { kOpen, kSave };
  Kind kind = Kind::kOpen;
  std::string title;
  std::string default_name;  // save dialogs only
  std::vector<FileFilter> filters;
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // Shows the dialog without blocking; `done` runs later on the main thread with the
  // chosen absolute path, or nullopt when the user cancelled.
  virtual void show(const DialogRequest& request,
                    std::function<void(std::optional<std::string>)> done) = 0;
};

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Hands an already checked URL to the system's default handler.
  virtual Status open(const std::string& url) = 0;
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual Status set_text(const std::string& text) = 0;
  // Fails with the decoder's text when `png` is not a PNG image.
  virtual Status set_png(const std::string& png) = 0;
};

}  // namespace vantiro::desktop

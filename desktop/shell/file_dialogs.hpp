#pragma once
// The desktop's file chooser, as the bridge's dialog routes use it. The program supplies it
// (app/linux/gtk/: GTK's native chooser); tests use fakes. Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

}  // namespace vantiro::desktop

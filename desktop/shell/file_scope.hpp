#pragma once
// Which paths the page may touch: the home folder and the user's Desktop, Documents,
// Downloads, Music and Videos folders with everything below them, plus single files the
// user picked in an open or save dialog. Paths are resolved the way the kernel would
// (".." after a symbolic link goes up from the link's target), so neither ".." nor a
// link can lead outside. Safe from any thread (the file routes resolve on workers while
// the dialogs add files on the main thread).
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "vantiro/result.hpp"

namespace vantiro::desktop {

class FileScope {
 public:
  // `home` is the folder that relative paths start from; `folders` are further roots
  // (they may lie outside home). Roots that do not exist are kept as given.
  FileScope(std::string home, const std::vector<std::string>& folders);

  enum class LastLink { kFollow, kKeep };
  // The absolute path that `path` names once every existing symbolic link is resolved,
  // or the error "path outside the allowed folders: <path>". With kKeep a link in the
  // last position is not followed (for removing the link itself).
  Result<std::filesystem::path> resolve(std::string_view path,
                                        LastLink last = LastLink::kFollow) const;

  // Lets the page reach one more file, chosen by the user in a dialog.
  void allow_file(std::string_view absolute_path);

  const std::string& home() const { return home_; }

 private:
  bool allowed(const std::filesystem::path& resolved) const;

  std::string home_;
  std::vector<std::filesystem::path> roots_;
  mutable std::mutex files_mutex_;
  std::set<std::filesystem::path> files_;  // guarded by files_mutex_
};

}  // namespace vantiro::desktop

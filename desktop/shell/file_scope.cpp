/*
 * Decides whether a requested path may be used. resolve makes it absolute, walk replaces its links
 * step by step, and allowed compares the outcome with the roots and the single picked files. Both
 * sides of that comparison must be in resolved form, which is why roots pass through real_root and
 * picked files through walk. The roots are filled in the constructor and then only read, while the
 * picked files can grow later and need the mutex.
 */
#include "shell/file_scope.hpp"

#include <system_error>

namespace vantiro::desktop {
namespace fs = std::filesystem;
namespace {

Error outside(std::string_view path) {
  return make_error("path outside the allowed folders: " + std::string(path));
}

// Walks the components of an absolute path from the root, resolving each existing link
// with the kernel's own answer (canonical) before the next component is applied.
Result<fs::path> walk(const fs::path& absolute, FileScope::LastLink last) {
  std::vector<fs::path> parts;
  for (const auto& part : absolute.relative_path()) {
    if (!part.empty() && part != ".")
      parts.push_back(part);
  }
  fs::path current = "/";
  // Once one component is missing nothing below it can exist, so the rest is appended unchecked;
  // this lets a file about to be created be resolved.
  bool missing = false;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const fs::path& part = parts[i];
    if (part == "..") {
      // Below a folder that does not exist the kernel would fail; refuse rather than guess.
      if (missing)
        return make_error("");
      // current has no links left, so its parent is the real one: with /home/u/l linking to
      // /data/music, /home/u/l/../x becomes /data/x.
      current = current.parent_path();
      continue;
    }
    fs::path next = current / part;
    if (missing) {
      current = next;
      continue;
    }
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(next, ec);
    if (ec || !fs::exists(status)) {
      missing = true;
      current = next;
      continue;
    }
    const bool is_last = i + 1 == parts.size();
    if (fs::is_symlink(status) && !(is_last && last == FileScope::LastLink::kKeep)) {
      fs::path target = fs::canonical(next, ec);
      if (ec)
        return make_error("");  // dangling link or loop: where it leads is unknown
      current = std::move(target);
    } else {
      current = std::move(next);
    }
  }
  return current;
}

bool within(const fs::path& path, const fs::path& root) {
  const std::string& p = path.native();
  const std::string& r = root.native();
  if (r == "/")
    return true;
  // The slash check keeps /home/user out of the root /home/u, though the text begins the same.
  return p == r || (p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/');
}

// A root given through a link has to be resolved too, or no resolved path would match it.
fs::path real_root(const std::string& folder) {
  std::error_code ec;
  fs::path resolved = fs::canonical(folder, ec);
  return ec ? fs::path(folder).lexically_normal() : resolved;
}

}  // namespace

FileScope::FileScope(std::string home, const std::vector<std::string>& folders)
    : home_(std::move(home)) {
  roots_.push_back(real_root(home_));
  for (const auto& folder : folders) {
    if (!folder.empty() && fs::path(folder).is_absolute())
      roots_.push_back(real_root(folder));
  }
}

Result<fs::path> FileScope::resolve(std::string_view path, LastLink last) const {
  // System calls end a path at the first NUL, so the path checked would differ from the one
  // opened.
  if (path.find('\0') != std::string_view::npos)
    return outside(path);
  fs::path absolute(path);
  if (absolute.is_relative())
    absolute = fs::path(home_) / absolute;
  auto resolved = walk(absolute, last);
  if (!resolved || !allowed(*resolved))
    return outside(path);
  return resolved;
}

void FileScope::allow_file(std::string_view absolute_path) {
  fs::path path(absolute_path);
  if (!path.is_absolute())
    return;
  if (auto resolved = walk(path, LastLink::kFollow)) {
    // Locked only for the insert, after the disk lookups in walk are over.
    std::lock_guard lock(files_mutex_);
    files_.insert(*resolved);
  }
}

bool FileScope::allowed(const fs::path& resolved) const {
  {
    std::lock_guard lock(files_mutex_);
    // An exact match: a picked file opens up neither its folder nor its neighbours.
    if (files_.contains(resolved))
      return true;
  }
  for (const auto& root : roots_) {
    if (within(resolved, root))
      return true;
  }
  return false;
}

}  // namespace vantiro::desktop

#pragma once
// Small file-system helpers: atomic writes, private temporary folders, time stamps.
// Stateless; any thread.
#include <filesystem>
#include <string>
#include <string_view>

#include "vantiro/result.hpp"

namespace vantiro::service {

// Writes `bytes` to `path` through a temporary file in the same folder and a rename, so
// readers never see half a file. The file is private to the service (mode 0600).
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

Result<std::string> read_file(const std::filesystem::path& path, std::uintmax_t max_bytes);

// Moves a finished temporary file into place (same file system), replacing any old one.
Status move_into_place(const std::filesystem::path& from, const std::filesystem::path& to);

// A folder that is removed, with everything in it, when the owner goes out of scope.
class TempDir {
 public:
  // Creates a new private folder under `parent`.
  static Result<TempDir> create(const std::filesystem::path& parent, std::string_view prefix);
  TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  TempDir& operator=(TempDir&&) = delete;
  TempDir(const TempDir&) = delete;
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit TempDir(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// "2026-12-15T02:21:07Z"
std::string utc_timestamp();
std::string utc_timestamp(long long unix_seconds);

// True when `child`, made canonical, lies inside the canonical `folder` (no "..", no
// symbolic link leading out).
bool is_inside(const std::filesystem::path& folder, const std::filesystem::path& child);

}  // namespace vantiro::service

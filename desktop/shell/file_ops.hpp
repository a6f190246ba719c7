#pragma once
// The file service's operations on paths that FileScope has already resolved. Failures
// carry the system's own error text (strerror), nothing added.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "vantiro/result.hpp"

namespace vantiro::desktop::file_ops {

struct DirEntry {
  std::string name;
  bool is_dir = false;
};

bool exists(const std::filesystem::path& path);
Result<std::string> read_all(const std::filesystem::path& path);
// The size of a regular file that is about to be streamed (fails for folders).
Result<std::uint64_t> regular_file_size(const std::filesystem::path& path);
// Creates or truncates the file; its folder must exist.
Status write_all(const std::filesystem::path& path, std::string_view bytes);
// Creates the folder and its parents; an existing folder is fine.
Status make_dirs(const std::filesystem::path& path);
// The folder's entries sorted by name.
Result<std::vector<DirEntry>> list(const std::filesystem::path& path);
// Removes a file, a link or an empty folder; with `recursive` also a folder's contents.
Status remove(const std::filesystem::path& path, bool recursive);

}  // namespace vantiro::desktop::file_ops

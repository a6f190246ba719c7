#pragma once
// The file service's operations on paths that FileScope has already resolved. Failures
// carry the system's own error text (strerror), nothing added.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vantiro/result.hpp"
#include "vantiro/unique_fd.hpp"

namespace vantiro::desktop::file_ops {

struct DirEntry {
  std::string name;
  bool is_dir = false;
};

bool exists(const std::filesystem::path& path);
Result<std::string> read_all(const std::filesystem::path& path);
// The size of a regular file that is about to be streamed (fails for folders).
Result<std::uint64_t> regular_file_size(const std::filesystem::path& path);
// A regular file opened to be read out in pieces, with its size when it was opened.
struct OpenedFile {
  std::shared_ptr<UniqueFd> fd;
  std::uint64_t size = 0;
  // Changes when the file is replaced or written (its device, inode, size and modification
  // time in nanoseconds), so that a reader asking for it in several parts can tell that
  // the parts come from one content. Opaque: only compared for equality.
  std::string version;
};
// Fails as regular_file_size does, or with "Error opening file <path>: <reason>".
Result<OpenedFile> open_regular(const std::filesystem::path& path);
// Hands `length` bytes of the file from `offset` on to `sink` in pieces of at most `piece`
// bytes (one buffer of that size is all it holds), until the sink answers false. The range
// lies within the file's size as it was opened; a file that has since become shorter fails.
Status read_pieces(int fd, std::uint64_t offset, std::uint64_t length, std::size_t piece,
                   const std::function<bool(std::string_view)>& sink);
// Creates or truncates the file; its folder must exist.
Status write_all(const std::filesystem::path& path, std::string_view bytes);
// Creates the folder and its parents; an existing folder is fine.
Status make_dirs(const std::filesystem::path& path);
// The folder's entries sorted by name.
Result<std::vector<DirEntry>> list(const std::filesystem::path& path);
// Removes a file, a link or an empty folder; with `recursive` also a folder's contents.
Status remove(const std::filesystem::path& path, bool recursive);

}  // namespace vantiro::desktop::file_ops

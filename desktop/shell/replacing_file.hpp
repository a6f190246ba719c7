#pragma once
// New content for a file, written beside it and put in its place only once it is whole:
// until `commit`, the file keeps its old content (or stays absent), and a writer dropped
// before that (the body could not be read, the disk filled up) leaves nothing behind.
// Failures carry the system's own error text (strerror), as the file service's others do.
#include <filesystem>
#include <optional>
#include <string_view>

#include <sys/types.h>

#include "vantiro/result.hpp"
#include "vantiro/unique_fd.hpp"

namespace vantiro::desktop {

class ReplacingFile {
 public:
  // How the new content waits beside the target: as a file without a name (nothing shows
  // in the folder, and nothing is left over after a crash), or, where the file system
  // cannot do that, as a hidden file named after the target.
  enum class Staging { kUnnamed, kNamed };

  // Fails as creating `target` would (a missing folder, no permission, a folder in its
  // place), before anything is written. An existing target keeps its permission bits.
  static Result<ReplacingFile> open(const std::filesystem::path& target,
                                    Staging staging = Staging::kUnnamed);

  ReplacingFile(ReplacingFile&& other) noexcept;
  ReplacingFile& operator=(ReplacingFile&&) = delete;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  ~ReplacingFile();

  Status write(std::string_view bytes);
  // Puts the written content in the target's place, in one step.
  Status commit();

 private:
  ReplacingFile(std::filesystem::path target, std::filesystem::path staged, UniqueFd fd);

  std::filesystem::path target_;
  std::filesystem::path staged_;  // the named staging file; empty while it has no name
  UniqueFd fd_;
};

}  // namespace vantiro::desktop

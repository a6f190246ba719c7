#pragma once
// A recording's MP4 structure without its media: what the page needs to tell a long
// recording's length, a small fraction of the file.
#include <cstdint>
#include <filesystem>
#include <string>

#include "vantiro/result.hpp"

namespace vantiro::desktop {

struct Mp4Skim {
  std::uint64_t size = 0;  // the whole file's bytes
  // The top-level boxes in file order: every complete box copied, except that a complete
  // "mdat", "free" or "skip" becomes an empty one (an 8-byte header with size 8). The walk
  // ends at the first box that does not fit in the file (a recording cut off by a kill) or
  // is malformed, so what is here is what plays.
  std::string boxes;
};

// Fails with the system's error text, or when the boxes other than media data would come
// to more than `max_bytes`.
Result<Mp4Skim> skim_mp4(const std::filesystem::path& path, std::uint64_t max_bytes);

}  // namespace vantiro::desktop

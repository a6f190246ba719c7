#pragma once
// Checks an uploaded deck before anything else opens it: it must be a ZIP archive that
// looks like a PPTX, with sane entry names and an unpacked size within bounds (a ZIP bomb
// is refused here, not discovered inside LibreOffice), and no picture or object that it
// would fetch from outside the archive (a file of this machine, a URL), as its relationship
// parts and its SVG pictures say when read with an XML parser. Stateless; any thread.
#include <cstdint>
#include <filesystem>

#include "vantiro/result.hpp"

namespace vantiro::service {

struct ZipLimits {
  std::uint64_t max_entries = 10000;
  std::uint64_t max_unpacked_bytes = 512ull << 20;
  // Deflate reaches about 1000:1 at best on real data; XML decks stay far below 200:1.
  std::uint64_t max_ratio = 200;
  std::uint64_t max_relationships_bytes = 4ull << 20;
  // An SVG picture once unpacked (an "svgz" entry can be small).
  std::uint64_t max_svg_bytes = 64ull << 20;
};

// Error texts are meant for the uploader.
Status check_pptx(const std::filesystem::path& file, const ZipLimits& limits = {});

}  // namespace vantiro::service

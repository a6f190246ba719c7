#pragma once
// ZIP archives read with libzip: from bytes the page sent or from a file.
#include <cstdint>
#include <memory>

#include "shell/zip_store.hpp"

namespace vantiro::desktop {

class LibzipOpener final : public ZipOpener {
 public:
  // Entries larger than this are refused instead of being inflated into memory.
  static constexpr std::uint64_t kMaxEntryBytes = 1ull << 30;

  Result<std::unique_ptr<ZipArchive>> open_bytes(std::string bytes) override;
  Result<std::unique_ptr<ZipArchive>> open_file(const std::string& path) override;
};

}  // namespace vantiro::desktop

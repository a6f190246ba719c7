#pragma once
// Builds a ZIP archive with libzip, in memory or into a file. One owner; not shared
// between threads.
#include <deque>
#include <filesystem>
#include <string>

#include "vantiro/result.hpp"

typedef struct zip zip_t;
typedef struct zip_source zip_source_t;

namespace vantiro::service {

// Keeps every entry's bytes alive until the archive is closed (libzip reads them only then).
class ZipBuilder {
 public:
  // In memory: finish() answers the bytes.
  ZipBuilder();
  // Into `file`: entries added with add_file() are read from disk only while the archive
  // is written, so that memory stays small whatever their size; finish_file() writes it.
  explicit ZipBuilder(const std::filesystem::path& file);
  ~ZipBuilder();
  ZipBuilder(const ZipBuilder&) = delete;
  ZipBuilder& operator=(const ZipBuilder&) = delete;

  bool valid() const { return archive_ != nullptr; }
  // Adds an entry; `compress` false stores it as is (PNG and other packed data).
  bool add(const std::string& name, std::string bytes, bool compress = true);
  // Adds the file at `path` under `name` (file archives only).
  bool add_file(const std::string& name, const std::filesystem::path& path, bool compress = true);
  // Closes the archive and answers its bytes. Call once.
  Result<std::string> finish();
  // Closes an archive made into a file. Call once.
  Status finish_file();

 private:
  zip_source_t* source_ = nullptr;
  zip_t* archive_ = nullptr;
  std::deque<std::string> storage_;
};

}  // namespace vantiro::service

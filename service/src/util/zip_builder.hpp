#pragma once
// Builds a ZIP archive in memory with libzip. One owner; not shared between threads.
#include <deque>
#include <string>

#include "vantiro/result.hpp"

typedef struct zip zip_t;
typedef struct zip_source zip_source_t;

namespace vantiro::service {

// Keeps every entry's bytes alive until the archive is closed (libzip reads them only then).
class ZipBuilder {
 public:
  ZipBuilder();
  ~ZipBuilder();
  ZipBuilder(const ZipBuilder&) = delete;
  ZipBuilder& operator=(const ZipBuilder&) = delete;

  bool valid() const { return archive_ != nullptr; }
  // Adds an entry; `compress` false stores it as is (PNG and other packed data).
  bool add(const std::string& name, std::string bytes, bool compress = true);
  // Closes the archive and answers its bytes. Call once.
  Result<std::string> finish();

 private:
  zip_source_t* source_ = nullptr;
  zip_t* archive_ = nullptr;
  std::deque<std::string> storage_;
};

}  // namespace vantiro::service

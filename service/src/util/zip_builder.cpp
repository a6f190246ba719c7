/*
 * Collects entries into a libzip archive that is written only when it is closed. source_ tells the
 * two kinds apart: it is set for an archive in memory, which ends with finish(), and null for one
 * in a file, which ends with finish_file(). Both take archive_ out of the object, so that nothing
 * can be added afterwards.
 */
#include "util/zip_builder.hpp"

#include <zip.h>

namespace vantiro::service {

ZipBuilder::ZipBuilder() {
  zip_error_t error;
  zip_error_init(&error);
  source_ = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (source_ != nullptr) {
    archive_ = zip_open_from_source(source_, ZIP_TRUNCATE, &error);
    if (archive_ == nullptr) {
      // A failed open does not take the source over, so it is freed here.
      zip_source_free(source_);
      source_ = nullptr;
    } else {
      // Closing the archive gives up its reference to the source; this second one lets finish()
      // read the bytes afterwards.
      zip_source_keep(source_);
    }
  }
  zip_error_fini(&error);
}

ZipBuilder::ZipBuilder(const std::filesystem::path& file) {
  int error = 0;
  archive_ = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
}

ZipBuilder::~ZipBuilder() {
  // Discarding drops the entries unwritten, so a builder destroyed before its finish call leaves
  // no new archive.
  if (archive_ != nullptr)
    zip_discard(archive_);
  if (source_ != nullptr)
    zip_source_free(source_);
}

namespace {

// Adds `entry` under `name`; the archive owns the source from here on, or it is freed.
bool add_entry(zip_t* archive, const std::string& name, zip_source_t* entry, bool compress) {
  const zip_int64_t index = zip_file_add(archive, name.c_str(), entry, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(entry);
    return false;
  }
  zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                           compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
  return true;
}

}  // namespace

bool ZipBuilder::add(const std::string& name, std::string bytes, bool compress) {
  if (archive_ == nullptr)
    return false;
  // libzip keeps only the pointer. A deque does not move its elements when it grows, so earlier
  // pointers stay good; a vector would relocate short strings, whose characters lie inside the
  // string object.
  const std::string& kept = storage_.emplace_back(std::move(bytes));
  zip_source_t* entry = zip_source_buffer(archive_, kept.data(), kept.size(), 0);
  if (entry == nullptr)
    return false;
  return add_entry(archive_, name, entry, compress);
}

bool ZipBuilder::add_file(const std::string& name, const std::filesystem::path& path,
                          bool compress) {
  if (archive_ == nullptr || source_ != nullptr)
    return false;
  zip_source_t* entry = zip_source_file(archive_, path.c_str(), 0, -1);
  if (entry == nullptr)
    return false;
  return add_entry(archive_, name, entry, compress);
}

Status ZipBuilder::finish_file() {
  zip_t* archive = archive_;
  // Cleared first, so that the destructor does not discard a handle that is closed or discarded
  // below.
  archive_ = nullptr;
  if (archive == nullptr || source_ != nullptr)
    return make_error("cannot create the archive");
  if (zip_close(archive) != 0) {
    // A failed zip_close leaves the archive open. The message belongs to it, so it is copied
    // before the discard.
    std::string reason = zip_strerror(archive);
    zip_discard(archive);
    return make_error("cannot write the archive: " + reason);
  }
  return {};
}

Result<std::string> ZipBuilder::finish() {
  zip_t* archive = archive_;
  archive_ = nullptr;
  if (archive == nullptr || source_ == nullptr)
    return make_error("cannot create the archive");
  if (zip_close(archive) != 0) {
    std::string reason = zip_strerror(archive);
    zip_discard(archive);
    return make_error("cannot write the archive: " + reason);
  }
  zip_stat_t st;
  if (zip_source_stat(source_, &st) != 0 || zip_source_open(source_) != 0)
    return make_error("cannot read the archive back");
  std::string out(static_cast<size_t>(st.size), '\0');
  zip_int64_t n = zip_source_read(source_, out.data(), st.size);
  zip_source_close(source_);
  // A short read counts as failure, since the rest of `out` would be zero bytes.
  if (n < 0 || static_cast<zip_uint64_t>(n) != st.size)
    return make_error("cannot read the archive back");
  return out;
}

}  // namespace vantiro::service

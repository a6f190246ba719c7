/*
 * Opens ZIP archives with libzip from memory or from a path and hands both out as the same
 * ZipArchive. Both ways open read-only with libzip's consistency checks, so many damaged archives
 * fail at opening and not at a later read. Names are listed as libzip gives them, with no filter
 * for unsafe ones; failures carry libzip's text.
 */
#include "app/linux/zip_archive_libzip.hpp"

#include <zip.h>

#include "platform/linux/c_handle.hpp"

namespace vantiro::desktop {
namespace {

using ZipPtr = CHandle<zip_t, zip_discard>;
using ZipFilePtr = CHandle<zip_file_t, zip_fclose>;

// Takes the message before zip_error_fini, because the text belongs to the error object. The
// caller must not use `error` afterwards.
Error zip_error_text(zip_error_t* error) {
  Error result = make_error(zip_error_strerror(error));
  zip_error_fini(error);
  return result;
}

class LibzipArchive final : public ZipArchive {
 public:
  // `bytes` backs the archive when it was opened from memory; it must outlive `archive`,
  // which it does as a member declared first.
  LibzipArchive(std::unique_ptr<std::string> bytes, ZipPtr archive)
      : bytes_(std::move(bytes)), archive_(std::move(archive)) {}

  std::vector<std::string> entry_names() const override {
    std::vector<std::string> names;
    const zip_int64_t count = zip_get_num_entries(archive_.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      const char* name =
          zip_get_name(archive_.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
      // libzip answers null for a name it cannot give; such an entry is skipped, so the list can
      // be shorter than the count.
      if (name)
        names.emplace_back(name);
    }
    return names;
  }

  Result<std::string> read(const std::string& name) override {
    const zip_int64_t index = zip_name_locate(archive_.get(), name.c_str(), ZIP_FL_ENC_GUESS);
    if (index < 0)
      return make_error("no such entry: " + name);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive_.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0) {
      return make_error(zip_strerror(archive_.get()));
    }
    // The declared size refuses a huge entry before anything is inflated. It may be absent or
    // untrue, so the loop below counts the real bytes as well.
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > LibzipOpener::kMaxEntryBytes) {
      return make_error("entry too large: " + name);
    }
    ZipFilePtr file(zip_fopen_index(archive_.get(), static_cast<zip_uint64_t>(index), 0));
    if (!file)
      return make_error(zip_strerror(archive_.get()));
    std::string data;
    if (stat.valid & ZIP_STAT_SIZE)
      data.reserve(stat.size);
    char buffer[64 * 1024];
    for (;;) {
      const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
      if (n < 0)
        return make_error(zip_file_strerror(file.get()));
      if (n == 0)
        break;
      data.append(buffer, static_cast<std::size_t>(n));
      // Checked after each append, so `data` exceeds the limit by at most one 64 KiB buffer. An
      // entry of exactly 1 GiB still passes.
      if (data.size() > LibzipOpener::kMaxEntryBytes)
        return make_error("entry too large: " + name);
    }
    return data;
  }

 private:
  std::unique_ptr<std::string> bytes_;
  ZipPtr archive_;
};

}  // namespace

Result<std::unique_ptr<ZipArchive>> LibzipOpener::open_bytes(std::string bytes) {
  // The source points into this string without copying it. On the heap its address stays the same
  // when ownership moves into the archive object.
  auto owned = std::make_unique<std::string>(std::move(bytes));
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(owned->data(), owned->size(), 0, &error);
  if (!source)
    return zip_error_text(&error);
  ZipPtr archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!archive) {
    // A failed open leaves the source with the caller; after a successful one the archive owns it,
    // so it is freed only here.
    zip_source_free(source);
    return zip_error_text(&error);
  }
  zip_error_fini(&error);
  return std::unique_ptr<ZipArchive>(
      std::make_unique<LibzipArchive>(std::move(owned), std::move(archive)));
}

Result<std::unique_ptr<ZipArchive>> LibzipOpener::open_file(const std::string& path) {
  int code = 0;
  ZipPtr archive(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    return zip_error_text(&error);
  }
  // No bytes to keep alive: libzip reads from the file itself.
  return std::unique_ptr<ZipArchive>(std::make_unique<LibzipArchive>(nullptr, std::move(archive)));
}

}  // namespace vantiro::desktop

#pragma once
// Archives the page has opened (decks, slide-picture archives), addressed by handle.
// Entry names that could leave a folder if the page wrote them out ("../x", "/etc/x",
// "a\\b", control characters; vantiro/zip_entry_name.hpp) are left out of the listing and
// cannot be read. The archive format itself is read by a ZipOpener (libzip in
// app/linux/).
// Safe from any thread: archives open and read on the bridge's workers, several at once;
// one archive reads one entry at a time, and closing does not wait for a read under way.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "vantiro/result.hpp"
#include "vantiro/zip_entry_name.hpp"

namespace vantiro::desktop {

class ZipArchive {
 public:
  virtual ~ZipArchive() = default;
  // Every entry name in the archive's order.
  virtual std::vector<std::string> entry_names() const = 0;
  // The whole uncompressed entry, or the reader's error text.
  virtual Result<std::string> read(const std::string& name) = 0;
};

class ZipOpener {
 public:
  virtual ~ZipOpener() = default;
  virtual Result<std::unique_ptr<ZipArchive>> open_bytes(std::string bytes) = 0;
  virtual Result<std::unique_ptr<ZipArchive>> open_file(const std::string& path) = 0;
};

class ZipStore {
 public:
  struct Opened {
    std::int64_t handle = 0;
    std::vector<std::string> entries;
  };

  // Keeps the archive and answers its handle with the readable entry names.
  Opened add(std::unique_ptr<ZipArchive> archive);
  // Errors: "unknown archive handle", "unsafe entry name: <name>", "no such entry: <name>",
  // or the reader's text.
  Result<std::string> read(std::int64_t handle, const std::string& entry);
  // False when the handle is not open.
  bool close(std::int64_t handle);
  // Drops every archive (the page that opened them has gone).
  void clear();
  std::size_t open_count() const;

 private:
  struct Held {
    std::mutex reading;  // one reader of the archive at a time
    std::unique_ptr<ZipArchive> archive;
    std::vector<std::string> entries;
  };
  mutable std::mutex mutex_;
  std::map<std::int64_t, std::shared_ptr<Held>> archives_;  // guarded by mutex_
  std::int64_t next_handle_ = 1;                            // guarded by mutex_
};

}  // namespace vantiro::desktop

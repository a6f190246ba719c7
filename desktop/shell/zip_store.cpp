/*
 * Lists an archive's safe entry names when it is added and answers reads from that list: the
 * handle, the name's safety and its presence in the list are checked in that order before the
 * archive itself is asked.
 */
#include "shell/zip_store.hpp"

#include <algorithm>

namespace vantiro::desktop {

ZipStore::Opened ZipStore::add(std::unique_ptr<ZipArchive> archive) {
  std::vector<std::string> entries;
  for (auto& name : archive->entry_names()) {
    if (is_safe_zip_entry_name(name))
      entries.push_back(std::move(name));
  }
  const std::int64_t handle = next_handle_++;
  archives_.emplace(handle, Held{std::move(archive), entries});
  return {handle, std::move(entries)};
}

Result<std::string> ZipStore::read(std::int64_t handle, const std::string& entry) {
  auto it = archives_.find(handle);
  if (it == archives_.end())
    return make_error("unknown archive handle");
  if (!is_safe_zip_entry_name(entry))
    return make_error("unsafe entry name: " + entry);
  const auto& entries = it->second.entries;
  // The match is exact, so a name differing only in case is refused.
  if (std::find(entries.begin(), entries.end(), entry) == entries.end()) {
    return make_error("no such entry: " + entry);
  }
  return it->second.archive->read(entry);
}

bool ZipStore::close(std::int64_t handle) {
  return archives_.erase(handle) > 0;
}

}  // namespace vantiro::desktop

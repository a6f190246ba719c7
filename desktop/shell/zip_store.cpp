#include "shell/zip_store.hpp"

#include <algorithm>

namespace vantiro::desktop {

ZipStore::Opened ZipStore::add(std::unique_ptr<ZipArchive> archive) {
  auto held = std::make_shared<Held>();
  for (auto& name : archive->entry_names()) {
    if (is_safe_zip_entry_name(name))
      held->entries.push_back(std::move(name));
  }
  held->archive = std::move(archive);
  std::vector<std::string> entries = held->entries;
  std::lock_guard lock(mutex_);
  const std::int64_t handle = next_handle_++;
  archives_.emplace(handle, std::move(held));
  return {handle, std::move(entries)};
}

Result<std::string> ZipStore::read(std::int64_t handle, const std::string& entry) {
  std::shared_ptr<Held> held;
  {
    std::lock_guard lock(mutex_);
    auto it = archives_.find(handle);
    if (it == archives_.end())
      return make_error("unknown archive handle");
    held = it->second;
  }
  if (!is_safe_zip_entry_name(entry))
    return make_error("unsafe entry name: " + entry);
  const auto& entries = held->entries;
  if (std::find(entries.begin(), entries.end(), entry) == entries.end()) {
    return make_error("no such entry: " + entry);
  }
  std::lock_guard reading(held->reading);
  return held->archive->read(entry);
}

bool ZipStore::close(std::int64_t handle) {
  std::lock_guard lock(mutex_);
  return archives_.erase(handle) > 0;
}

void ZipStore::clear() {
  std::lock_guard lock(mutex_);
  archives_.clear();
}

std::size_t ZipStore::open_count() const {
  std::lock_guard lock(mutex_);
  return archives_.size();
}

}  // namespace vantiro::desktop

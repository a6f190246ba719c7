#include "store/data_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>

#include "vantiro/unique_fd.hpp"

namespace vantiro::service {

namespace fs = std::filesystem;

namespace {

// Folders the service makes for itself, each name a prefix and 16 hex digits (TempDir).
struct ScratchFolder {
  const char* under;
  std::string_view prefix;
};
constexpr ScratchFolder kScratch[] = {
    {"tmp", "upload-"}, {"tmp", "job-"}, {"render/jobs", "render-"}};

bool is_scratch_name(const std::string& name, std::string_view prefix) {
  if (name.size() != prefix.size() + 16 || name.compare(0, prefix.size(), prefix) != 0)
    return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

Status make_private_folder(const fs::path& folder) {
  if (::mkdir(folder.c_str(), 0700) == 0)
    return {};
  if (errno == EEXIST && fs::is_directory(folder))
    return {};
  return make_error("cannot create " + folder.string() + ": " + errno_text(errno));
}

}  // namespace

Status prepare_data_folder(const fs::path& folder, StoreEngine store) {
  std::error_code ec;
  auto status = fs::symlink_status(folder, ec);
  if (!fs::exists(status)) {
    fs::create_directories(folder.parent_path(), ec);
    if (auto st = make_private_folder(folder); !st)
      return st;
  } else if (!fs::is_directory(fs::status(folder, ec))) {
    return make_error(folder.string() + " is not a folder");
  } else if (!fs::is_regular_file(folder / kStoreFileName, ec) &&
             !fs::is_regular_file(folder / kSharedStoreMarkName, ec)) {
    // Not the service's folder (yet): it may take an empty one, never a folder with
    // someone's files in it, which it would then change and partly delete.
    if (!fs::is_empty(folder, ec) || ec)
      return make_error(folder.string() +
                        " is not empty and holds no vantiro-service data; give --data a new or "
                        "empty folder");
    if (::chmod(folder.c_str(), 0700) != 0)
      return make_error("cannot make " + folder.string() + " private: " + errno_text(errno));
  }

  if (store == StoreEngine::kPostgres && !fs::is_regular_file(folder / kSharedStoreMarkName, ec)) {
    UniqueFd mark(::open((folder / kSharedStoreMarkName).c_str(),
                         O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!mark.valid())
      return make_error("cannot mark " + folder.string() +
                        " as the service's: " + errno_text(errno));
  }
  for (const char* sub : {"tmp", "outbox", "decks", "render", "render/jobs", "providers",
                          "providers/teams", "providers/webex"}) {
    if (auto st = make_private_folder(folder / sub); !st)
      return st;
  }
  // Half-received uploads and the work of jobs and renders cut short by an earlier stop
  // are of no use to anyone; whatever else is there stays.
  for (const auto& scratch : kScratch) {
    for (const auto& entry : fs::directory_iterator(folder / scratch.under, ec)) {
      std::error_code type_ec;
      if (entry.is_directory(type_ec) && !entry.is_symlink(type_ec) &&
          is_scratch_name(entry.path().filename().string(), scratch.prefix))
        fs::remove_all(entry.path(), type_ec);
    }
  }
  return {};
}

}  // namespace vantiro::service

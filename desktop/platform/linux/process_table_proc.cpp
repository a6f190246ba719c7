#include "platform/linux/process_table_proc.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "platform/linux/c_handle.hpp"
#include "vantiro/unique_fd.hpp"

namespace vantiro::desktop {
namespace {

namespace fs = std::filesystem;

using DirHandle = CHandle<DIR, ::closedir>;

// The whole of a small file; empty when it cannot be read (the process ended, or belongs
// to someone this user may not look at).
std::string read_whole_file(const fs::path& path) {
  UniqueFd fd(retry_eintr([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }));
  std::string text;
  if (!fd.valid())
    return text;
  char buffer[4096];
  while (true) {
    const ssize_t n = retry_eintr([&] { return ::read(fd.get(), buffer, sizeof buffer); });
    if (n <= 0)
      break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

template <typename Number>
bool parse_decimal(std::string_view text, Number& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// The names in a folder that are process ids.
std::vector<int> numeric_entries(const fs::path& folder) {
  std::vector<int> pids;
  DirHandle dir(::opendir(folder.c_str()));
  if (!dir)
    return pids;
  while (const dirent* entry = ::readdir(dir.get())) {
    int pid = 0;
    if (parse_decimal(std::string_view(entry->d_name), pid) && pid > 0)
      pids.push_back(pid);
  }
  return pids;
}

// The inodes of the sockets in a /proc/net/udp-style table: a heading line, then one line
// per socket whose tenth field is the inode.
void add_socket_inodes(const std::string& table, std::unordered_set<unsigned long>& inodes) {
  std::string_view rest = table;
  bool heading = true;
  while (!rest.empty()) {
    const auto line_end = rest.find('\n');
    std::string_view line = rest.substr(0, line_end);
    rest = line_end == std::string_view::npos ? std::string_view() : rest.substr(line_end + 1);
    if (std::exchange(heading, false))
      continue;
    int field = 0;
    std::size_t at = 0;
    while (at < line.size()) {
      at = line.find_first_not_of(' ', at);
      if (at == std::string_view::npos)
        break;
      const auto end = std::min(line.find(' ', at), line.size());
      if (field == 9) {
        unsigned long inode = 0;
        if (parse_decimal(line.substr(at, end - at), inode) && inode != 0)
          inodes.insert(inode);
        break;
      }
      ++field;
      at = end;
    }
  }
}

// True when one of the process's open files is a socket in `inodes`.
bool holds_socket(const fs::path& fd_folder, const std::unordered_set<unsigned long>& inodes) {
  DirHandle dir(::opendir(fd_folder.c_str()));
  if (!dir)
    return false;
  constexpr std::string_view kPrefix = "socket:[";
  char target[64];
  while (const dirent* entry = ::readdir(dir.get())) {
    if (entry->d_name[0] == '.')
      continue;
    const fs::path link = fd_folder / entry->d_name;
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target)
      continue;  // not a socket: those links are short
    const std::string_view text(target, static_cast<std::size_t>(n));
    if (!text.starts_with(kPrefix) || !text.ends_with(']'))
      continue;
    unsigned long inode = 0;
    if (parse_decimal(text.substr(kPrefix.size(), text.size() - kPrefix.size() - 1), inode) &&
        inodes.contains(inode))
      return true;
  }
  return false;
}

}  // namespace

std::vector<RunningProcess> ProcProcessTable::processes() {
  std::vector<RunningProcess> found;
  for (int pid : numeric_entries(root_)) {
    std::string name = read_whole_file(root_ / std::to_string(pid) / "comm");
    if (name.empty())
      continue;  // ended meanwhile
    if (name.back() == '\n')
      name.pop_back();
    found.push_back({pid, std::move(name)});
  }
  return found;
}

std::string ProcProcessTable::command_line(int pid) {
  std::string line = read_whole_file(root_ / std::to_string(pid) / "cmdline");
  // The arguments each end in a NUL.
  while (!line.empty() && line.back() == '\0')
    line.pop_back();
  std::replace(line.begin(), line.end(), '\0', ' ');
  return line;
}

std::vector<int> ProcProcessTable::udp_socket_holders(std::span<const int> pids) {
  std::vector<int> holders;
  if (pids.empty())
    return holders;
  std::unordered_set<unsigned long> inodes;
  add_socket_inodes(read_whole_file(root_ / "net" / "udp"), inodes);
  add_socket_inodes(read_whole_file(root_ / "net" / "udp6"), inodes);
  if (inodes.empty())
    return holders;
  for (int pid : pids) {
    if (holds_socket(root_ / std::to_string(pid) / "fd", inodes))
      holders.push_back(pid);
  }
  return holders;
}

}  // namespace vantiro::desktop

#pragma once
// Whether a ZIP entry name is safe to act on: one that could leave a folder if it were
// written out ("../x", "/etc/x", "C:x", "a\\b") or that carries control characters is not.
// The desktop leaves such entries out of what the page may read; the service refuses an
// uploaded deck that holds one.
#include <string_view>

namespace vantiro {

inline bool is_safe_zip_entry_name(std::string_view name) {
  if (name.empty() || name.front() == '/')
    return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f || c == '\\')
      return false;
  }
  if (name.size() >= 2 && name[1] == ':')
    return false;  // "C:..." drive names
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos)
      end = name.size();
    if (name.substr(start, end - start) == "..")
      return false;
    start = end + 1;
  }
  return true;
}

}  // namespace vantiro

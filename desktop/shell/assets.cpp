/*
 * Chooses which interface file answers a request path, and with which MIME type. lookup_asset
 * strips leading slashes, refuses paths with a ".." segment, asks the caller's `exists` about the
 * rest and falls back to the start page for names without a dot. Nothing is read from disk here
 * and no state is kept.
 */
#include "shell/assets.hpp"

#include <array>
#include <utility>

namespace vantiro::desktop {
namespace {

bool has_dot_dot(std::string_view path) {
  std::size_t start = 0;
  // `<=` also visits the empty segment after a trailing slash. Whole segments are compared, so
  // "a/../b" is refused while "a..b/c" passes.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos)
      end = path.size();
    if (path.substr(start, end - start) == "..")
      return true;
    start = end + 1;
  }
  return false;
}

std::string_view last_segment(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kTypes = {{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},
      {".map", "application/json"},
      {".txt", "text/plain"},
  }};
  // Only the last segment is searched, so the dot in "v1.2/readme" is not taken for an extension.
  // The match is case-sensitive: ".PNG" falls through to the generic type.
  const std::string_view name = last_segment(path);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string_view ext = name.substr(dot);
    for (const auto& [suffix, type] : kTypes) {
      if (ext == suffix)
        return type;
    }
  }
  return "application/octet-stream";
}

AssetLookup lookup_asset(std::string_view url_path,
                         const std::function<bool(const std::string&)>& exists) {
  while (!url_path.empty() && url_path.front() == '/')
    url_path.remove_prefix(1);
  if (has_dot_dot(url_path))
    return {};
  std::string path(url_path.empty() ? kStartPage : url_path);
  if (!path.empty() && path.back() != '/' && exists(path)) {
    return {true, path, mime_type_for(path)};
  }
  // "deck/3" has no dot and gets the start page; a missing "img/a.png" stays not found.
  if (last_segment(path).find('.') != std::string_view::npos)
    return {};
  return {true, std::string(kStartPage), mime_type_for(kStartPage)};
}

}  // namespace vantiro::desktop

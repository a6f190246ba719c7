#pragma once
// Which built-in interface file answers a request of the app scheme. A path that names no
// file is a route of the single-page interface and gets "index.html"; a path that looks
// like a file ("x.js", "img/a.png") and is missing answers 404, so a broken asset never
// receives HTML.
#include <functional>
#include <string>
#include <string_view>

namespace vantiro::desktop {

struct AssetLookup {
  bool found = false;
  std::string path;  // relative to the interface root, e.g. "assets/index-1a2b.js"
  std::string_view mime_type;
};

inline constexpr std::string_view kStartPage = "index.html";

// `url_path` is the request's decoded path ("/", "/index.html", "/deck/3").
AssetLookup lookup_asset(std::string_view url_path,
                         const std::function<bool(const std::string&)>& exists);

std::string_view mime_type_for(std::string_view path);

}  // namespace vantiro::desktop

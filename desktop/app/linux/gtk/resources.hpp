#pragma once
// The program's built-in files (GResource bundle generated at build time).
#include <string>
#include <string_view>

namespace vantiro::desktop {

// Registers the bundle with GIO; call once before anything is served.
void register_resources();

// "assets/x.js" -> the bundle path of that interface file.
std::string interface_resource(std::string_view path);

// A built-in file other than the interface ("shell/bridge.js", "icons/32x32.png"); empty
// when it is missing.
std::string resource_text(std::string_view path);

}  // namespace vantiro::desktop

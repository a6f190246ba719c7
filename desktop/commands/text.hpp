#pragma once
// Small text helpers for bytes that come from outside (keychain, child processes).
#include <string>
#include <string_view>

namespace vantiro::desktop {

bool is_valid_utf8(std::string_view bytes);
// The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// Without white space (ASCII and Unicode spaces) at both ends.
std::string_view trim_whitespace(std::string_view text);

}  // namespace vantiro::desktop

#pragma once
// Small text helpers shared by the service's parsers (HTTP headers, deck XML, form fields).
#include <algorithm>
#include <cctype>
#include <string_view>

namespace vantiro::service {

// ASCII case-insensitive equality, as HTTP header names and OOXML attribute values compare.
inline bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Spaces, tabs and line ends: what a form field or a hint line may carry around its text.
inline constexpr std::string_view kWhitespace = " \t\r\n";

// `text` without the characters of `blanks` at either end; a view into `text`.
inline std::string_view trim(std::string_view text, std::string_view blanks = kWhitespace) {
  const auto begin = text.find_first_not_of(blanks);
  if (begin == std::string_view::npos)
    return {};
  return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

}  // namespace vantiro::service

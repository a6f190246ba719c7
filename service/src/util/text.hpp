#pragma once
// Small text comparisons shared by the service's parsers (HTTP headers, deck XML).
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

}  // namespace vantiro::service

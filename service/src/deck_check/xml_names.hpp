#pragma once
// Names and values as the uploaded-deck checks read them from expat, which runs in
// namespace mode with kNamespaceSeparator between a name's namespace and its local part.
// Pure; any thread.
#include <cctype>
#include <string>
#include <string_view>

#include "util/text.hpp"

namespace vantiro::service::xml_names {

inline constexpr char kNamespaceSeparator = '\x01';

inline std::string lower_case(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A name without its namespace ("uri\x01local" from the parser) or prefix, in lower case:
// readers differ in how strictly they match names, so every spelling counts.
inline std::string local_name(std::string_view name) {
  if (auto at = name.rfind(kNamespaceSeparator); at != std::string_view::npos)
    name.remove_prefix(at + 1);
  if (auto colon = name.rfind(':'); colon != std::string_view::npos)
    name.remove_prefix(colon + 1);
  return lower_case(name);
}

// Without the white space std::isspace knows around it: a reader takes a value so.
inline std::string_view trimmed(std::string_view text) {
  return trim(text, " \t\n\v\f\r");
}

}  // namespace vantiro::service::xml_names

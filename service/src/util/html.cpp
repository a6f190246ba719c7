/*
 * Escapes in one pass from the input into a new string, so the ampersand of a reference just
 * written is not escaped again.
 */
#include "util/html.hpp"

#include "util/markup_escape.hpp"

namespace vantiro::service {

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (append_markup_reference(out, c))
      continue;
    if (c == '\'')
      out += "&#39;";
    else
      out.push_back(c);
  }
  return out;
}

}  // namespace vantiro::service

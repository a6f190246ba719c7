#include "deck/xml_text.hpp"

#include <cstdint>

#include "util/markup_escape.hpp"

namespace vantiro::service {
namespace {

// Length of the valid UTF-8 sequence starting at text[i], or 0 when it is not one.
size_t utf8_sequence(std::string_view text, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = byte(i);
  size_t length = c < 0x80           ? 1
                  : (c >> 5) == 0x6  ? 2
                  : (c >> 4) == 0xE  ? 3
                  : (c >> 3) == 0x1E ? 4
                                     : 0;
  if (length == 0 || i + length > text.size())
    return 0;
  for (size_t k = 1; k < length; ++k)
    if ((byte(i + k) & 0xC0) != 0x80)
      return 0;
  std::uint32_t code = length == 1 ? c : c & (0x7F >> length);
  for (size_t k = 1; k < length; ++k)
    code = (code << 6) | (byte(i + k) & 0x3F);
  const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ||
      code == 0xFFFE || code == 0xFFFF)
    return 0;
  return length;
}

// Appends `text` with the characters XML 1.0 cannot carry dropped (broken UTF-8 becomes
// U+FFFD instead of breaking the deck); `escape` writes each ASCII character.
template <typename Escape>
std::string xml_clean(std::string_view text, Escape escape) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t length = utf8_sequence(text, i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (length > 1)
      out.append(text.substr(i, length));
    else if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r')
      escape(out, static_cast<char>(c));
    // XML 1.0 forbids the other control characters, even as references.
    i += length;
  }
  return out;
}

}  // namespace

std::string xml_escape(std::string_view text) {
  return xml_clean(text, [](std::string& out, char c) {
    if (!append_markup_reference(out, c))
      out.push_back(c);
  });
}

std::string xml_text(std::string_view text) {
  return xml_clean(text, [](std::string& out, char c) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>' && out.size() >= 2 && out.compare(out.size() - 2, 2, "]]") == 0)
      out += "&gt;";  // "]]>" may not appear in character data
    else
      out.push_back(c);
  });
}

}  // namespace vantiro::service

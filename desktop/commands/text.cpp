/*
 * Checks, repairs and trims bytes that may not be valid UTF-8. Checking and repairing step through
 * the input with the same sequence test, so they agree on what is valid. Trimming returns a view
 * into the caller's bytes, which must outlive it.
 */
#include "commands/text.hpp"

#include <cstdint>

namespace vantiro::desktop {
namespace {

// Length of the valid UTF-8 sequence at the start of `bytes`, or 0 when it is invalid.
std::size_t valid_sequence_length(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const auto continuation = [&](std::size_t i) {
    return i < bytes.size() && (byte(i) & 0xC0) == 0x80;
  };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80)
    return 1;
  // C0 and C1 are excluded: they could only encode values below 0x80, which fit in one byte.
  if (lead >= 0xC2 && lead <= 0xDF)
    return continuation(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (!continuation(1) || !continuation(2))
      return 0;
    if (lead == 0xE0 && byte(1) < 0xA0)
      return 0;  // overlong
    if (lead == 0xED && byte(1) >= 0xA0)
      return 0;  // surrogate
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (!continuation(1) || !continuation(2) || !continuation(3))
      return 0;
    if (lead == 0xF0 && byte(1) < 0x90)
      return 0;  // overlong
    if (lead == 0xF4 && byte(1) >= 0x90)
      return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

// `pos` must be inside `text`; `length` is set only when the answer is true.
bool is_space_at(std::string_view text, std::size_t pos, std::size_t& length) {
  const auto c = static_cast<unsigned char>(text[pos]);
  if (c == ' ' || (c >= '\t' && c <= '\r')) {
    length = 1;
    return true;
  }
  // U+00A0 and U+3000 are the non-ASCII spaces a program's output may plausibly carry.
  if (text.substr(pos, 2) == "\xC2\xA0") {
    length = 2;
    return true;
  }
  if (text.substr(pos, 3) == "\xE3\x80\x80") {
    length = 3;
    return true;
  }
  return false;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t length = valid_sequence_length(bytes.substr(i));
    if (length == 0)
      return false;
    i += length;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t length = valid_sequence_length(bytes.substr(i));
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      // Skips one byte only, so a valid sequence right after a bad byte survives; ED A0 80 becomes
      // three replacement characters.
      ++i;
    } else {
      out.append(bytes.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::string_view trim_whitespace(std::string_view text) {
  std::size_t length = 0;
  while (!text.empty() && is_space_at(text, 0, length))
    text.remove_prefix(length);
  for (;;) {
    bool trimmed = false;
    for (std::size_t tail : {1u, 2u, 3u}) {
      // The space must fill the whole tail: in " x" the two-byte tail starts with a space of
      // length 1, and cutting both bytes would lose the x.
      if (text.size() >= tail && is_space_at(text, text.size() - tail, length) && length == tail) {
        text.remove_suffix(tail);
        trimmed = true;
        break;
      }
    }
    if (!trimmed)
      return text;
  }
}

}  // namespace vantiro::desktop

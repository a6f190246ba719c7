// The service's multipart/form-data reader. The input's first line is the request's
// Content-Type, the rest its body. The body is read three ways — at once, a byte at a
// time, and in uneven pieces — and every way must find the same parts, the same data and
// the same end: the network decides where a read ends, the reader may not care.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "http/multipart_parser.hpp"
#include "support/fuzz_check.hpp"

namespace {

using vantiro::fuzz::check;
using vantiro::service::MultipartParser;
using vantiro::service::MultipartPartHeader;

struct Part {
  std::string name;
  std::string filename;
  std::string content_type;
  std::string data;

  bool operator==(const Part&) const = default;
};

struct Reading {
  std::vector<Part> parts;
  bool last_feed = true;
  bool complete = false;
  bool malformed = false;

  bool operator==(const Reading&) const = default;
};

// A handler that says "stop" ends the reading early; the field named so tests that path.
constexpr std::string_view kStopField = "stop";

template <typename NextPieceSize>
Reading read_form(const std::string& boundary, std::string_view body, NextPieceSize next_size) {
  Reading reading;
  MultipartParser parser(
      boundary,
      [&](const MultipartPartHeader& header) {
        reading.parts.push_back(Part{header.name, header.filename, header.content_type, {}});
        return header.name != kStopField;
      },
      [&](const char* data, std::size_t length) {
        check(!reading.parts.empty(), "data comes only after a part's header");
        check(length > 0, "data is handed on in pieces of at least one byte");
        reading.parts.back().data.append(data, length);
        return true;
      });
  std::size_t at = 0;
  while (at < body.size()) {
    const std::size_t size = std::min(next_size(), body.size() - at);
    reading.last_feed = parser.feed(body.data() + at, size);
    at += size;
  }
  reading.complete = parser.complete();
  reading.malformed = parser.malformed();
  check(!(reading.complete && reading.malformed), "a form is complete or malformed, not both");
  return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t line_end = input.find('\n');
  if (line_end == std::string_view::npos)
    return 0;
  const std::string_view content_type = input.substr(0, line_end);
  const auto boundary = vantiro::service::multipart_boundary(content_type);
  if (!boundary)
    return 0;
  check(!boundary->empty() && boundary->size() <= 70, "a boundary has 1 to 70 characters");
  check(boundary->find_first_of("\r\n") == std::string::npos, "a boundary holds no line break");
  const std::string_view body = input.substr(line_end + 1);

  const Reading at_once = read_form(*boundary, body, [&] { return body.size(); });
  const Reading bytewise = read_form(*boundary, body, [] { return std::size_t{1}; });
  // Piece sizes 1..97 from a fixed sequence: splits land on every kind of place.
  std::uint32_t state = static_cast<std::uint32_t>(size) * 2654435761u + 1;
  const Reading uneven = read_form(*boundary, body, [&] {
    state = state * 1103515245u + 12345u;
    return static_cast<std::size_t>(1 + (state >> 16) % 97);
  });
  check(bytewise == at_once, "a byte at a time reads as the whole body at once");
  check(uneven == at_once, "uneven pieces read as the whole body at once");
  return 0;
}

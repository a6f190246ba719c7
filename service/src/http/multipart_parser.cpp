/*
 * Splits a multipart/form-data body into its parts while the bytes are still arriving, so that a
 * part's data is never gathered whole here. feed() passes each block to consume(), which lets the
 * current state choose the step: preamble, rest of a boundary line, part headers, data, then a
 * boundary line again until the closing one. Bytes that cannot be judged yet wait in carry_ for
 * the next feed(). The part handler runs once before a part's data, which follows in any number of
 * pieces; nothing announces a part's end except the next part or the done state.
 */
#include "http/multipart_parser.hpp"

#include <string.h>  // memmem

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "util/text.hpp"

namespace vantiro::service {

namespace {

constexpr std::string_view kCrLf = "\r\n";
// Spaces and tabs a sender may put between a boundary and its line end.
constexpr std::size_t kMaxBoundaryPadding = 256;
constexpr std::size_t kMaxBoundaryLength = 70;

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// Optional white space around header values and parameters (RFC 9110).
std::string_view trim_blanks(std::string_view text) {
  return trim(text, " \t");
}

// A header value of the form `type; key=value; key="quoted value"`: its first item, then
// each parameter in turn. False when a quoted value is not closed.
struct HeaderValue {
  // A view into the text that was parsed, so it must not outlive that text; the parameters are
  // copies.
  std::string_view first;
  std::vector<std::pair<std::string, std::string>> parameters;
};

// Keys come out in lower case, values unchanged, duplicates in their order. For `form-data;
// Name="a;b"; x` the result is first `form-data`, then (name, a;b) and (x, empty).
std::optional<HeaderValue> parse_header_value(std::string_view value) {
  HeaderValue parsed;
  std::size_t semicolon = value.find(';');
  parsed.first = trim_blanks(value.substr(0, semicolon));
  std::size_t at = semicolon == std::string_view::npos ? value.size() : semicolon + 1;
  while (at < value.size()) {
    while (at < value.size() && (is_blank(value[at]) || value[at] == ';'))
      ++at;
    if (at >= value.size())
      break;
    std::size_t equals = value.find_first_of("=;", at);
    std::string key(
        trim_blanks(value.substr(at, equals == std::string_view::npos ? equals : equals - at)));
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (equals == std::string_view::npos || value[equals] == ';') {
      parsed.parameters.emplace_back(std::move(key), "");
      at = equals == std::string_view::npos ? value.size() : equals;
      continue;
    }
    at = equals + 1;
    while (at < value.size() && is_blank(value[at]))
      ++at;
    std::string text;
    if (at < value.size() && value[at] == '"') {
      ++at;
      bool closed = false;
      while (at < value.size()) {
        char c = value[at++];
        // A backslash makes the next character literal, so `"a\"b"` yields a"b and does not end at
        // the inner quote.
        if (c == '\\' && at < value.size()) {
          text += value[at++];
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          text += c;
        }
      }
      if (!closed)
        return std::nullopt;
    } else {
      std::size_t end = value.find(';', at);
      text = std::string(
          trim_blanks(value.substr(at, end == std::string_view::npos ? end : end - at)));
      at = end == std::string_view::npos ? value.size() : end;
    }
    parsed.parameters.emplace_back(std::move(key), std::move(text));
  }
  return parsed;
}

}  // namespace

// The first boundary parameter decides: if it is empty, too long or holds a line break, the result
// is empty even when another one follows.
std::optional<std::string> multipart_boundary(std::string_view content_type) {
  auto parsed = parse_header_value(content_type);
  if (!parsed || !equals_ignoring_case(parsed->first, "multipart/form-data"))
    return std::nullopt;
  for (const auto& [key, value] : parsed->parameters) {
    if (key == "boundary") {
      if (value.empty() || value.size() > kMaxBoundaryLength ||
          value.find_first_of("\r\n") != std::string::npos)
        return std::nullopt;
      return value;
    }
  }
  return std::nullopt;
}

// `boundary` comes without its leading dashes. Since the delimiter starts with the line end, the
// line break before a boundary is never handed out as part data.
MultipartParser::MultipartParser(std::string boundary, PartHandler on_part, DataHandler on_data)
    : delimiter_("\r\n--" + boundary), on_part_(std::move(on_part)), on_data_(std::move(on_data)) {
  // The first boundary may open the body without a line end before it: reading the body
  // as if one came first finds it there too.
  carry_ = kCrLf;
}

// True means only that nothing has failed so far, not that the closing boundary was seen. After
// malformed input or a handler's refusal each further call returns false.
bool MultipartParser::feed(const char* data, std::size_t length) {
  if (state_ == State::kDone)
    return true;
  if (state_ == State::kMalformed || state_ == State::kStopped)
    return false;
  if (carry_.empty()) {
    // The common case: the bytes are read where the caller has them.
    std::size_t used = consume(std::string_view(data, length));
    carry_.assign(data + used, length - used);
  } else {
    // Joining the blocks lets a delimiter cut by a read be found: a kept "\r\n-" followed by "-X"
    // reads as "\r\n--X". The data handler may then be given a pointer into carry_, which is valid
    // only during that call.
    carry_.append(data, length);
    std::size_t used = consume(carry_);
    carry_.erase(0, used);
  }
  if (state_ == State::kDone)
    carry_.clear();
  return state_ != State::kMalformed && state_ != State::kStopped;
}

std::size_t MultipartParser::consume(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t used = 0;
    const State before = state_;
    switch (state_) {
      case State::kPreamble:
      case State::kBody:
        used = consume_data(bytes.substr(at));
        break;
      case State::kAfterBoundary:
        used = consume_after_boundary(bytes.substr(at));
        break;
      case State::kHeaders:
        used = consume_headers(bytes.substr(at));
        break;
      case State::kDone:
      case State::kMalformed:
      case State::kStopped:
        return bytes.size();  // the epilogue, or what follows an error: ignored
    }
    at += used;
    // Zero bytes used with a new state is still progress: a step that finds an error returns 0,
    // and the next round handles kMalformed.
    if (used == 0 && state_ == before)
      break;  // the rest waits for more bytes
  }
  return at;
}

std::size_t MultipartParser::consume_data(std::string_view bytes) {
  const bool keep = state_ == State::kBody;  // the preamble is dropped
  // Searches by length, so zero bytes in a binary upload do not end the search.
  const void* found = memmem(bytes.data(), bytes.size(), delimiter_.data(), delimiter_.size());
  if (found != nullptr) {
    const auto end = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
    // The handler is not called for empty data: an empty part shows up only through on_part_.
    if (keep && end > 0 && !on_data_(bytes.data(), end)) {
      state_ = State::kStopped;
      return bytes.size();
    }
    state_ = State::kAfterBoundary;
    return end + delimiter_.size();
  }
  // Everything but a tail that may be the start of a delimiter split across reads.
  std::size_t safe = bytes.size();
  // At most one byte less than the delimiter can be an unfinished match. With "\r\n--X" (5 bytes)
  // and "abc\r\n-", the scan starts at 2, matches at 3, hands out "abc" and keeps 3 bytes.
  const std::size_t from =
      bytes.size() > delimiter_.size() - 1 ? bytes.size() - (delimiter_.size() - 1) : 0;
  for (std::size_t i = from; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && delimiter_.compare(0, bytes.size() - i, bytes.substr(i)) == 0) {
      safe = i;
      break;
    }
  }
  if (keep && safe > 0 && !on_data_(bytes.data(), safe)) {
    state_ = State::kStopped;
    return bytes.size();
  }
  return safe;
}

std::size_t MultipartParser::consume_after_boundary(std::string_view bytes) {
  if (bytes.size() < 2)
    return 0;
  if (bytes.substr(0, 2) == "--") {
    state_ = State::kDone;
    return 2;
  }
  std::size_t at = 0;
  while (at < bytes.size() && is_blank(bytes[at]))
    ++at;
  if (at > kMaxBoundaryPadding) {
    state_ = State::kMalformed;
    return 0;
  }
  // Nothing is consumed while the line end is incomplete, so the padding is scanned again with the
  // next bytes; its limit keeps that short.
  if (bytes.size() - at < 2)
    return 0;
  if (bytes.substr(at, 2) != kCrLf) {
    state_ = State::kMalformed;
    return 0;
  }
  state_ = State::kHeaders;
  header_ = MultipartPartHeader{};
  header_bytes_ = 0;
  named_ = false;
  return at + 2;
}

std::size_t MultipartParser::consume_headers(std::string_view bytes) {
  std::size_t at = 0;
  while (true) {
    const std::size_t end = bytes.find(kCrLf, at);
    if (end == std::string_view::npos) {
      // The unfinished line counts towards the limit too, or a line without an end would grow
      // carry_ forever. It is not added to header_bytes_, since it will be read again.
      if (header_bytes_ + (bytes.size() - at) > kMaxHeaderBytes)
        state_ = State::kMalformed;
      return at;
    }
    header_bytes_ += end - at + kCrLf.size();
    if (header_bytes_ > kMaxHeaderBytes) {
      state_ = State::kMalformed;
      return at;
    }
    const std::string_view line = bytes.substr(at, end - at);
    at = end + kCrLf.size();
    if (line.empty()) {
      // The part's data follows; a part must say which field it is.
      if (!named_) {
        state_ = State::kMalformed;
        return at;
      }
      if (!on_part_(header_)) {
        state_ = State::kStopped;
        return bytes.size();
      }
      state_ = State::kBody;
      return at;
    }
    if (!read_header_line(line)) {
      state_ = State::kMalformed;
      return at;
    }
  }
}

bool MultipartParser::read_header_line(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos)
    return false;
  const std::string_view name = trim_blanks(line.substr(0, colon));
  const std::string_view value = trim_blanks(line.substr(colon + 1));
  if (equals_ignoring_case(name, "Content-Type")) {
    header_.content_type = std::string(value);
    return true;
  }
  if (!equals_ignoring_case(name, "Content-Disposition"))
    return true;  // other part headers say nothing we use
  auto parsed = parse_header_value(value);
  if (!parsed || !equals_ignoring_case(parsed->first, "form-data"))
    return false;
  for (const auto& [key, text] : parsed->parameters) {
    if (key == "name") {
      header_.name = text;
      // Records that the parameter was present, so `name=""` also passes. When a parameter is
      // repeated, the last value wins.
      named_ = true;
    } else if (key == "filename") {
      header_.filename = text;
    }
  }
  return true;
}

}  // namespace vantiro::service

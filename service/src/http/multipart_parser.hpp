#pragma once
// A streaming reader of multipart/form-data bodies: bytes go in as the network hands them
// over, in pieces of any size, and come out as parts (their headers, then their data in
// pieces). Data is handed on from the caller's buffer without being gathered first, so a
// file part costs one search over its bytes on its way to the disk. One thread at a time.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantiro::service {

struct MultipartPartHeader {
  std::string name;          // the form field's name
  std::string filename;      // as the client named it (empty for a plain field)
  std::string content_type;  // empty when the part names none
};

// The boundary of a "multipart/form-data; boundary=..." content type, or nothing when the
// type is not that or carries no usable boundary (1 to 70 characters).
std::optional<std::string> multipart_boundary(std::string_view content_type);

class MultipartParser {
 public:
  // Each returns false to stop reading (the caller then knows why).
  using PartHandler = std::function<bool(const MultipartPartHeader& header)>;
  using DataHandler = std::function<bool(const char* data, std::size_t length)>;

  // A part's header lines together may not be longer than this.
  static constexpr std::size_t kMaxHeaderBytes = 16 * 1024;

  MultipartParser(std::string boundary, PartHandler on_part, DataHandler on_data);

  // The next bytes of the body. False once the body is not a well-formed form, or a
  // handler returned false; everything after that is ignored.
  bool feed(const char* data, std::size_t length);

  // True once the closing boundary has been read: the form is complete. Bytes after it
  // are ignored.
  bool complete() const { return state_ == State::kDone; }
  // True when the body broke the format (not when a handler stopped the reading).
  bool malformed() const { return state_ == State::kMalformed; }

 private:
  enum class State { kPreamble, kAfterBoundary, kHeaders, kBody, kDone, kMalformed, kStopped };

  // Reads what it can of `bytes`; returns how many were used. The rest waits for more.
  std::size_t consume(std::string_view bytes);
  std::size_t consume_data(std::string_view bytes);
  std::size_t consume_after_boundary(std::string_view bytes);
  std::size_t consume_headers(std::string_view bytes);
  bool read_header_line(std::string_view line);

  std::string delimiter_;  // CR LF "--" boundary
  PartHandler on_part_;
  DataHandler on_data_;
  State state_ = State::kPreamble;
  std::string carry_;  // bytes read but not yet used (at most a header block or a delimiter)
  std::size_t header_bytes_ = 0;  // of the part being read
  MultipartPartHeader header_;
  bool named_ = false;  // the part's Content-Disposition named its field
};

}  // namespace vantiro::service

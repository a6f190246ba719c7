#pragma once
// A recording sent to the deck service by the desktop on the page's behalf, so that the
// page never holds the file: the file part is read from disk in blocks while it goes out,
// and what happens (bytes sent, the answer's status and bytes) is told as it happens.
// The program supplies the transfer (app/linux/: libcurl); tests use fakes.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantiro/result.hpp"
#include "vantiro/unique_fd.hpp"

namespace vantiro::desktop {

struct UploadField {
  std::string name;
  std::string value;
};

// One multipart/form-data POST: the file part first (field "file"), then `fields` in
// their order, with the API key in the "X-API-Key" header.
struct UploadRequest {
  std::string url;      // already checked to be the deck service's
  std::string api_key;  // never logged, never part of an error text
  std::shared_ptr<UniqueFd> file;
  std::uint64_t file_size = 0;
  std::string file_name;
  std::string file_type;  // the file part's Content-Type
  std::vector<UploadField> fields;
};

// What the transfer reports, from the thread that runs it. Every call answers whether the
// upload should go on: false once nobody waits for it any more (the page cancelled it or
// went away), and the transfer then stops at once.
class UploadEvents {
 public:
  virtual ~UploadEvents() = default;
  // `sent` of `total` request bytes have gone out.
  virtual bool sending(std::uint64_t sent, std::uint64_t total) = 0;
  // The whole request has gone out; the service is working on it.
  virtual bool sent() = 0;
  // The answer's status line and headers have arrived; `length` when it announced one.
  virtual bool answer_began(int status, std::optional<std::uint64_t> length) = 0;
  // The next piece of the answer's body.
  virtual bool answer_bytes(std::string_view bytes) = 0;
  // Nothing moved since the last call (the transfer asks about once a second).
  virtual bool waiting() = 0;
};

inline constexpr std::string_view kUploadCancelled = "upload cancelled";

class ServiceUploader {
 public:
  virtual ~ServiceUploader() = default;
  // Runs the whole exchange on the calling thread (a bridge worker). Ok once the answer
  // has been read to its end, whatever its status; otherwise the transfer's error text,
  // or kUploadCancelled when an event answered false.
  virtual Status upload(const UploadRequest& request, UploadEvents& events) = 0;
};

}  // namespace vantiro::desktop

#include "http/multipart_upload.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "http/multipart_parser.hpp"
#include "util/background_file_writer.hpp"
#include "util/log.hpp"
#include "vantiro/unique_fd.hpp"

namespace vantiro::service {

namespace {

// An upload over the limit is still read (and dropped) up to this much more, so that the
// client, which is still sending, gets to read the 413 instead of a reset connection.
constexpr std::uintmax_t kDrainBytes = 512ull << 20;

std::string megabytes(std::uintmax_t bytes) {
  return std::to_string(bytes >> 20) + " MB";
}

// The library hands a body to a route through its own multipart reader whenever the
// request's type says multipart/form-data (and only then), and that reader is several
// times slower than the disk. While this lives, the request's type reads as plain bytes,
// so that the library hands the body over as it arrives; the type is put back afterwards.
// The request is the library's own object, not a constant: only the route's view of it is.
class PlainBodyRead {
 public:
  explicit PlainBodyRead(const httplib::Request& req)
      : headers_(const_cast<httplib::Request&>(req).headers) {
    auto [first, last] = headers_.equal_range("Content-Type");
    for (auto it = first; it != last; ++it) {
      saved_.push_back(std::move(it->second));
      it->second = "application/octet-stream";
    }
  }
  ~PlainBodyRead() {
    auto [first, last] = headers_.equal_range("Content-Type");
    std::size_t i = 0;
    for (auto it = first; it != last && i < saved_.size(); ++it)
      it->second = std::move(saved_[i++]);
  }
  PlainBodyRead(const PlainBodyRead&) = delete;
  PlainBodyRead& operator=(const PlainBodyRead&) = delete;

 private:
  httplib::Headers& headers_;
  std::vector<std::string> saved_;
};

const char kNotWellFormed[] = "The upload is not a well-formed multipart form.";

Failure too_large_failure(const UploadLimits& limits) {
  return Failure{413, "The upload is larger than " + megabytes(limits.max_file_bytes) + "."};
}

// The parts of one upload as the parser hands them over: the file streamed to disk by a
// writer thread of its own, the other fields kept in memory. The first failure is kept
// as the answer; the parser's callbacks return false to stop at it.
class FormReceiver {
 public:
  FormReceiver(UploadedForm& form, const std::string& file_field, const UploadLimits& limits)
      : form_(form), file_field_(file_field), limits_(limits) {}

  bool start_part(const MultipartPartHeader& part) {
    if (in_file_ && writer_ && !stored(writer_->hand_off()))
      return false;
    in_file_ = false;
    field_ = nullptr;
    if (part.name == file_field_)
      return start_file(part);
    if (form_.fields.size() >= limits_.max_fields || form_.fields.count(part.name) != 0) {
      failure_ = Failure{400, "The form has too many or repeated fields."};
      return false;
    }
    field_ = &form_.fields[part.name];
    return true;
  }

  bool take(const char* data, size_t length) {
    if (in_file_)
      return take_file_bytes(data, length);
    if (field_ == nullptr)
      return true;
    if (field_->size() + length > limits_.max_field_bytes) {
      failure_ = Failure{413, "A form field is larger than " +
                                  std::to_string(limits_.max_field_bytes / 1024) + " KB."};
      return true;
    }
    field_->append(data, length);
    return true;
  }

  const std::optional<Failure>& failure() const { return failure_; }
  bool seen_file() const { return seen_file_; }

  // The writer's last bytes reach the disk; a failed write shows here at the latest.
  std::optional<Failure> finish_file() {
    if (!writer_)
      return std::nullopt;
    if (Status written = writer_->finish(); !written) {
      log_line(LogPriority::kError, "upload: storing the file failed: " + written.error());
      return no_room();
    }
    return std::nullopt;
  }

 private:
  static Failure no_room() { return Failure{507, "The service has no room to store the upload."}; }

  // A failed write shows at the writer's next hand-off, or when it finishes.
  bool stored(bool ok) {
    if (!ok)
      failure_ = no_room();
    return ok;
  }

  bool start_file(const MultipartPartHeader& part) {
    if (seen_file_) {
      failure_ = Failure{400, "The form carries more than one \"" + file_field_ + "\"."};
      return false;
    }
    seen_file_ = in_file_ = true;
    form_.file_name = part.filename;
    UniqueFd fd(retry_eintr(
        [&] { return ::open(form_.file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); }));
    if (!fd.valid()) {
      failure_ = no_room();
      return false;
    }
    writer_.emplace(std::move(fd));
    return true;
  }

  bool take_file_bytes(const char* data, size_t length) {
    form_.file_bytes += length;
    if (form_.file_bytes > limits_.max_file_bytes) {
      failure_ = too_large_failure(limits_);
      writer_.reset();  // stops the writer before its file goes
      ::unlink(form_.file.c_str());
      return true;  // the reader drops what is still on its way
    }
    return stored(writer_->append(data, length));
  }

  UploadedForm& form_;
  const std::string& file_field_;
  const UploadLimits& limits_;
  std::optional<BackgroundFileWriter> writer_;
  std::string* field_ = nullptr;
  bool in_file_ = false;
  bool seen_file_ = false;
  std::optional<Failure> failure_;
};

// What the request's headers already refuse, before any of the body is read; otherwise
// the form's boundary. A body declared too large is drained first, when that is cheap.
Outcome<std::string> upload_boundary(const httplib::Request& req,
                                     const httplib::ContentReader& reader,
                                     const std::string& file_field, const UploadLimits& limits) {
  if (!req.is_multipart_form_data())
    return Failure{400, "Expected a multipart form upload with a \"" + file_field + "\" field."};
  if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding"))
    return Failure{411, "Send the upload with a Content-Length or in chunks."};
  std::string length_text = req.get_header_value("Content-Length");
  if (!length_text.empty()) {
    char* end = nullptr;
    unsigned long long declared = std::strtoull(length_text.c_str(), &end, 10);
    // The form's own fields and boundaries add a few kilobytes at most.
    if (declared > limits.max_file_bytes + limits.max_field_bytes * 2) {
      if (declared - limits.max_file_bytes <= kDrainBytes)
        drain_body(req, reader);
      return too_large_failure(limits);
    }
  }
  std::optional<std::string> boundary = multipart_boundary(req.get_header_value("Content-Type"));
  if (!boundary) {
    drain_body(req, reader);
    return Failure{400, kNotWellFormed};
  }
  return std::move(*boundary);
}

// Feeds the body to the parser as it arrives. After a failure the rest is read and
// dropped (up to a bound), so that the client, still sending, gets to read the answer.
// True when the body was read to its end.
bool read_body(const httplib::Request& req, const httplib::ContentReader& reader,
               MultipartParser& parser, const FormReceiver& receiver) {
  std::uintmax_t dropped = 0;
  PlainBodyRead plain(req);
  return reader([&](const char* data, size_t length) {
    if (receiver.failure()) {
      dropped += length;
      return dropped <= kDrainBytes;
    }
    // A part the form cannot take ends the reading; so does a body that is no form.
    return parser.feed(data, length) || receiver.failure().has_value();
  });
}

}  // namespace

void drain_body(const httplib::Request& req, const httplib::ContentReader& reader) {
  if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding"))
    return;  // no body to drain
  std::uintmax_t dropped = 0;
  PlainBodyRead plain(req);
  (void)reader([&](const char*, size_t length) {
    dropped += length;
    return dropped <= kDrainBytes;
  });
}

Outcome<UploadedForm> receive_upload(const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& reader,
                                     const std::filesystem::path& scratch_folder,
                                     const std::string& file_field, const UploadLimits& limits) {
  auto boundary = upload_boundary(req, reader, file_field, limits);
  if (!boundary)
    return boundary.failure();
  auto folder = TempDir::create(scratch_folder, "upload-");
  if (!folder)
    return internal_failure("receive the upload", folder.error());
  UploadedForm form{std::move(*folder), {}, {}, 0, {}};
  form.file = form.folder.path() / "upload";

  // The file is written on a thread of its own while the next part of the body is read
  // (the network hands over a few KiB at a time; the writer gets them in big buffers).
  FormReceiver receiver(form, file_field, limits);
  MultipartParser parser(
      *boundary, [&](const MultipartPartHeader& part) { return receiver.start_part(part); },
      [&](const char* data, size_t length) { return receiver.take(data, length); });
  const bool read_to_end = read_body(req, reader, parser, receiver);
  if (receiver.failure())
    return *receiver.failure();
  if (!read_to_end || !parser.complete()) {
    if (res.status == 413)
      return too_large_failure(limits);
    return Failure{400, kNotWellFormed};
  }
  if (!receiver.seen_file())
    return Failure{400, "The form has no \"" + file_field + "\" field."};
  if (auto failed = receiver.finish_file())
    return *failed;
  if (form.file_bytes == 0)
    return Failure{400, "The uploaded file is empty."};
  return form;
}

}  // namespace vantiro::service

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
  const Failure too_large{413,
                          "The upload is larger than " + megabytes(limits.max_file_bytes) + "."};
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
      return too_large;
    }
  }
  const std::optional<std::string> boundary =
      multipart_boundary(req.get_header_value("Content-Type"));
  if (!boundary) {
    drain_body(req, reader);
    return Failure{400, kNotWellFormed};
  }

  auto folder = TempDir::create(scratch_folder, "upload-");
  if (!folder)
    return internal_failure("receive the upload", folder.error());
  UploadedForm form{std::move(*folder), {}, {}, 0, {}};
  form.file = form.folder.path() / "upload";

  // The file is written on a thread of its own while the next part of the body is read
  // (the network hands over a few KiB at a time; the writer gets them in big buffers).
  std::optional<BackgroundFileWriter> writer;
  std::string* field = nullptr;
  bool in_file = false, seen_file = false;
  std::optional<Failure> failure;
  std::uintmax_t dropped = 0;  // bytes read after a failure, to let the client finish

  const Failure no_room{507, "The service has no room to store the upload."};
  // A failed write shows at the writer's next hand-off, or when it finishes.
  auto stored = [&](bool ok) {
    if (!ok)
      failure = no_room;
    return ok;
  };

  MultipartParser parser(
      *boundary,
      [&](const MultipartPartHeader& part) {
        if (in_file && writer && !stored(writer->hand_off()))
          return false;
        in_file = false;
        field = nullptr;
        if (part.name == file_field) {
          if (seen_file) {
            failure = Failure{400, "The form carries more than one \"" + file_field + "\"."};
            return false;
          }
          seen_file = in_file = true;
          form.file_name = part.filename;
          UniqueFd fd(retry_eintr([&] {
            return ::open(form.file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
          }));
          if (!fd.valid()) {
            failure = no_room;
            return false;
          }
          writer.emplace(std::move(fd));
          return true;
        }
        if (form.fields.size() >= limits.max_fields || form.fields.count(part.name) != 0) {
          failure = Failure{400, "The form has too many or repeated fields."};
          return false;
        }
        field = &form.fields[part.name];
        return true;
      },
      [&](const char* data, size_t length) {
        if (in_file) {
          form.file_bytes += length;
          if (form.file_bytes > limits.max_file_bytes) {
            failure = too_large;
            writer.reset();  // stops the writer before its file goes
            ::unlink(form.file.c_str());
            return true;  // the reader below drops what is still on its way
          }
          return stored(writer->append(data, length));
        }
        if (field == nullptr)
          return true;
        if (field->size() + length > limits.max_field_bytes) {
          failure = Failure{413, "A form field is larger than " +
                                     std::to_string(limits.max_field_bytes / 1024) + " KB."};
          return true;
        }
        field->append(data, length);
        return true;
      });

  bool complete = false;
  {
    PlainBodyRead plain(req);
    complete = reader([&](const char* data, size_t length) {
      if (failure) {
        // Read and dropped, so that the client, still sending, gets to read the answer.
        dropped += length;
        return dropped <= kDrainBytes;
      }
      // A part the form cannot take ends the reading; so does a body that is no form.
      return parser.feed(data, length) || failure.has_value();
    });
  }
  if (failure)
    return *failure;
  complete = complete && parser.complete();
  if (!complete) {
    if (res.status == 413)
      return too_large;
    return Failure{400, kNotWellFormed};
  }
  if (!seen_file)
    return Failure{400, "The form has no \"" + file_field + "\" field."};
  if (writer) {
    if (Status written = writer->finish(); !written) {
      log_line(LogPriority::kError, "upload: storing the file failed: " + written.error());
      return no_room;
    }
  }
  if (form.file_bytes == 0)
    return Failure{400, "The uploaded file is empty."};
  return form;
}

}  // namespace vantiro::service

#include "app/linux/service_upload_curl.hpp"

#include <curl/curl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <string>

#include "platform/linux/c_handle.hpp"

namespace vantiro::desktop {
namespace {

using EasyPtr = CHandle<CURL, curl_easy_cleanup>;
using MimePtr = CHandle<curl_mime, curl_mime_free>;
using ListPtr = CHandle<curl_slist, curl_slist_free_all>;

// The file part's source: the open file, read at an offset so that libcurl may rewind.
struct FileSource {
  int fd = -1;
  curl_off_t offset = 0;

  static std::size_t read(char* buffer, std::size_t size, std::size_t count, void* arg) {
    auto* source = static_cast<FileSource*>(arg);
    for (;;) {
      const ssize_t got = ::pread(source->fd, buffer, size * count, source->offset);
      if (got < 0 && errno == EINTR)
        continue;
      if (got < 0)
        return CURL_READFUNC_ABORT;
      source->offset += got;
      return static_cast<std::size_t>(got);
    }
  }

  static int seek(void* arg, curl_off_t offset, int origin) {
    if (origin != SEEK_SET)
      return CURL_SEEKFUNC_CANTSEEK;
    static_cast<FileSource*>(arg)->offset = offset;
    return CURL_SEEKFUNC_OK;
  }
};

// One exchange's state, shared by libcurl's callbacks (all on the calling thread).
struct Exchange {
  CURL* easy = nullptr;
  UploadEvents& events;
  const std::atomic<bool>& ending;
  bool cancelled = false;
  bool answer_told = false;
  curl_off_t sent_seen = 0;
  bool all_sent = false;

  bool go_on(bool wanted) {
    if (!wanted)
      cancelled = true;
    return wanted;
  }

  static int progress(void* arg, curl_off_t, curl_off_t, curl_off_t up_total, curl_off_t up_now) {
    auto* self = static_cast<Exchange*>(arg);
    if (self->ending) {
      self->cancelled = true;  // the program is ending
      return 1;
    }
    bool wanted = true;
    if (up_now > self->sent_seen) {
      self->sent_seen = up_now;
      wanted = self->events.sending(static_cast<std::uint64_t>(up_now),
                                    static_cast<std::uint64_t>(up_total));
      if (wanted && up_total > 0 && up_now >= up_total && !self->all_sent) {
        self->all_sent = true;
        wanted = self->events.sent();
      }
    } else {
      wanted = self->events.waiting();
    }
    return self->go_on(wanted) ? 0 : 1;
  }

  // Called once per header line; the empty line ends a status line's headers.
  static std::size_t header(char* line, std::size_t size, std::size_t count, void* arg) {
    auto* self = static_cast<Exchange*>(arg);
    const std::string_view text(line, size * count);
    if (text != "\r\n" && text != "\n")
      return size * count;
    long status = 0;
    curl_easy_getinfo(self->easy, CURLINFO_RESPONSE_CODE, &status);
    // An interim answer ("100 Continue") is not the answer.
    if (status < 200 || self->answer_told)
      return size * count;
    self->answer_told = true;
    curl_off_t length = -1;
    curl_easy_getinfo(self->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    const bool wanted = self->events.answer_began(
        static_cast<int>(status),
        length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length))
                    : std::nullopt);
    return self->go_on(wanted) ? size * count : 0;
  }

  static std::size_t body(char* data, std::size_t size, std::size_t count, void* arg) {
    auto* self = static_cast<Exchange*>(arg);
    const bool wanted = self->events.answer_bytes(std::string_view(data, size * count));
    return self->go_on(wanted) ? size * count : 0;
  }
};

Status configure(curl_mime* mime, const UploadRequest& request, FileSource& source) {
  curl_mimepart* file = curl_mime_addpart(mime);
  if (!file || curl_mime_name(file, "file") != CURLE_OK ||
      curl_mime_filename(file, request.file_name.c_str()) != CURLE_OK ||
      curl_mime_type(file, request.file_type.c_str()) != CURLE_OK ||
      curl_mime_data_cb(file, static_cast<curl_off_t>(request.file_size), &FileSource::read,
                        &FileSource::seek, nullptr, &source) != CURLE_OK) {
    return make_error("cannot build the upload's form");
  }
  for (const auto& field : request.fields) {
    curl_mimepart* part = curl_mime_addpart(mime);
    if (!part || curl_mime_name(part, field.name.c_str()) != CURLE_OK ||
        curl_mime_data(part, field.value.data(), field.value.size()) != CURLE_OK) {
      return make_error("cannot build the upload's form");
    }
  }
  return {};
}

}  // namespace

Status CurlUploader::upload(const UploadRequest& request, UploadEvents& events) {
  if (ending_)
    return make_error(std::string(kUploadCancelled));
  // libcurl, and the TLS library under it, start with the first upload: a program that
  // uploads nothing keeps several megabytes of their pages out of its memory. Nothing
  // else in the program uses libcurl, and call_once makes every other upload wait here
  // until the first has finished starting it.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  EasyPtr easy(curl_easy_init());
  MimePtr mime(easy ? curl_mime_init(easy.get()) : nullptr);
  if (!easy || !mime)
    return make_error("cannot start the upload");
  FileSource source{request.file ? request.file->get() : -1, 0};
  if (auto built = configure(mime.get(), request, source); !built)
    return built;

  // The key goes in its header only; libcurl prints nothing of it (no verbose output).
  const std::string key_header = "X-API-Key: " + request.api_key;
  ListPtr headers(curl_slist_append(nullptr, key_header.c_str()));
  // The page's request has no "Expect: 100-continue"; neither has this one.
  curl_slist* more = headers ? curl_slist_append(headers.get(), "Expect:") : nullptr;
  if (!more)
    return make_error("cannot start the upload");

  Exchange exchange{easy.get(), events, ending_};
  char error_text[CURL_ERROR_SIZE] = {};
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_MIMEPOST, mime.get());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(e, CURLOPT_UPLOAD_BUFFERSIZE, kFileBlock);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Exchange::progress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &exchange);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Exchange::header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Exchange::body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &exchange);

  const CURLcode code = curl_easy_perform(e);
  if (exchange.cancelled)
    return make_error(std::string(kUploadCancelled));
  if (code != CURLE_OK)
    return make_error(error_text[0] != '\0' ? error_text : curl_easy_strerror(code));
  return {};
}

}  // namespace vantiro::desktop

#include "app/linux/gtk/scheme_answer.hpp"

#include <gio/gunixinputstream.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "platform/linux/gobject_ptr.hpp"
#include "vantiro/unique_fd.hpp"

namespace vantiro::desktop {
namespace {

// A streamed answer's producer gives up when the page has taken nothing for this long.
constexpr time_t kStalledAnswerSeconds = 30;
// What may sit between the producer and WebKit (the kernel may round it).
constexpr int kStreamBuffer = 1 << 20;

const char* reason_for(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    default:
      return "Unprocessable Content";
  }
}

GInputStream* memory_stream(std::string data, gint64& length) {
  length = static_cast<gint64>(data.size());
  auto* owned = new std::string(std::move(data));
  GBytesPtr bytes(g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
      owned));
  return g_memory_input_stream_new_from_bytes(bytes.get());
}

// Writes every byte or fails: false once the reader has closed its end or stalled.
bool send_all(int fd, std::string_view piece) {
  while (!piece.empty()) {
    const ssize_t sent = ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR)
      continue;
    if (sent <= 0)
      return false;
    piece.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// The read end of a socket pair that a worker fills with the answer as it is produced.
// The socket's buffer is the back-pressure: the worker waits while WebKit has not taken
// what is there, so the answer never sits whole in memory.
Result<GInputStream*> start_stream(StreamBody body, TaskRunner& workers) {
  int ends[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    return make_error(std::strerror(errno));
  UniqueFd reader(ends[0]);
  auto writer = std::make_shared<UniqueFd>(ends[1]);
  ::shutdown(reader.get(), SHUT_WR);
  const timeval stalled{kStalledAnswerSeconds, 0};
  ::setsockopt(writer->get(), SOL_SOCKET, SO_SNDTIMEO, &stalled, sizeof stalled);
  ::setsockopt(writer->get(), SOL_SOCKET, SO_SNDBUF, &kStreamBuffer, sizeof kStreamBuffer);
  workers.post([writer, produce = std::move(body.produce)]() {
    // An error cuts the answer short: the page sees fewer bytes than announced.
    (void)produce([fd = writer->get()](std::string_view piece) { return send_all(fd, piece); });
  });
  return g_unix_input_stream_new(reader.release(), TRUE);
}

}  // namespace

void finish_scheme_request(WebKitURISchemeRequest* request, IpcResponse response,
                           TaskRunner* workers) {
  gint64 length = 0;
  GObjectPtr<GInputStream> stream;
  if (auto* streamed = std::get_if<StreamBody>(&response.body)) {
    length = streamed->size == kUnsizedStream ? -1 : static_cast<gint64>(streamed->size);
    auto started = workers ? start_stream(std::move(*streamed), *workers)
                           : Result<GInputStream*>(make_error("no worker for the answer"));
    if (!started)
      return finish_scheme_request(request, IpcResponse::error(kStatusFailed, started.error()),
                                   nullptr);
    stream.reset(*started);
  } else {
    stream.reset(memory_stream(std::move(std::get<std::string>(response.body)), length));
  }
  GObjectPtr<WebKitURISchemeResponse> answer(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status),
                                        reason_for(response.status));
  webkit_uri_scheme_response_set_content_type(answer.get(), response.content_type.c_str());
  // The page reads the type from the headers (JSON or bytes); the response takes them over.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", response.content_type.c_str());
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  if (length >= 0)
    soup_message_headers_set_content_length(headers, length);
  for (const auto& extra : response.headers)
    soup_message_headers_replace(headers, extra.name.c_str(), extra.value.c_str());
  webkit_uri_scheme_response_set_http_headers(answer.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

}  // namespace vantiro::desktop

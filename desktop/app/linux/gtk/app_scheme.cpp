#include "app/linux/gtk/app_scheme.hpp"

#include <gio/gio.h>
#include <gio/gunixinputstream.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "app/linux/gtk/main_dispatch.hpp"
#include "app/linux/gtk/resources.hpp"
#include "platform/linux/gobject_ptr.hpp"
#include "shell/assets.hpp"
#include "vantiro/unique_fd.hpp"

namespace vantiro::desktop {
namespace {

constexpr std::string_view kBridgePrefix = "/__ipc/";
constexpr gsize kReadChunk = 1 << 20;
// What of a body may wait between the main thread that reads it and the worker that
// writes it.
constexpr std::size_t kBodyInFlight = 4 * kReadChunk;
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

void finish(WebKitURISchemeRequest* request, IpcResponse response, TaskRunner* workers) {
  gint64 length = 0;
  GObjectPtr<GInputStream> stream;
  if (auto* streamed = std::get_if<StreamBody>(&response.body)) {
    length = streamed->size == kUnsizedStream ? -1 : static_cast<gint64>(streamed->size);
    auto started = workers ? start_stream(std::move(*streamed), *workers)
                           : Result<GInputStream*>(make_error("no worker for the answer"));
    if (!started)
      return finish(request, IpcResponse::error(kStatusFailed, started.error()), nullptr);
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

void finish(WebKitURISchemeRequest* request, IpcResponse response) {
  finish(request, std::move(response), nullptr);
}

// Reads a request body to its end in chunks on the main loop, straight into one buffer,
// then hands it on.
struct BodyReader {
  GObjectPtr<GInputStream> stream;
  std::string body;
  std::size_t length = 0;  // bytes of `body` filled so far
  std::function<void(Result<std::string>)> done;

  static void start(GObjectPtr<GInputStream> stream, goffset expected_size,
                    std::function<void(Result<std::string>)> done) {
    auto* reader = new BodyReader{std::move(stream), {}, 0, std::move(done)};
    // One allocation for the whole body when its size is announced.
    if (expected_size > 0) {
      reader->body.reserve(static_cast<std::size_t>(expected_size) + 1);
    }
    reader->next();
  }

  void next() {
    const std::size_t room = std::max<std::size_t>(kReadChunk, body.capacity() - length);
    body.resize(length + room);
    g_input_stream_read_async(stream.get(), body.data() + length, room, G_PRIORITY_DEFAULT, nullptr,
                              &BodyReader::on_read, this);
  }

  static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<BodyReader> reader(static_cast<BodyReader*>(data));
    GErrorSlot error;
    const gssize read = g_input_stream_read_finish(G_INPUT_STREAM(source), result, error.out());
    if (read < 0) {
      return reader->done(make_error(error.message()));
    }
    if (read == 0) {
      reader->body.resize(reader->length);
      return reader->done(std::move(reader->body));
    }
    reader->length += static_cast<std::size_t>(read);
    reader.release()->next();
  }
};

// Reads a request body on the main loop, one chunk at a time, into the pipe that a worker
// route empties as it goes: the worker writes while the next chunk is read, and the read
// waits while the pipe is full. Owned by its read in flight, or by the pipe's wake-up
// while it waits for room.
class BodyPump : public std::enable_shared_from_this<BodyPump> {
 public:
  BodyPump(GObjectPtr<GInputStream> stream, std::shared_ptr<BodyPipe> pipe)
      : stream_(std::move(stream)), pipe_(std::move(pipe)) {}
  BodyPump(const BodyPump&) = delete;
  BodyPump& operator=(const BodyPump&) = delete;
  // A pump that stops before the body's end (the program is ending) tells the route.
  ~BodyPump() { pipe_->fail("the request was not read to its end"); }

  void read_next() {
    if (pipe_->abandoned())
      return;  // the route has answered: the rest of the body is not needed
    buffer_ = pipe_->take_spare();
    buffer_.resize(kReadChunk);
    g_input_stream_read_async(stream_.get(), buffer_.data(), buffer_.size(), G_PRIORITY_DEFAULT,
                              nullptr, &BodyPump::on_read,
                              new std::shared_ptr<BodyPump>(shared_from_this()));
  }

 private:
  static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<std::shared_ptr<BodyPump>> owner(
        static_cast<std::shared_ptr<BodyPump>*>(data));
    BodyPump& pump = **owner;
    GErrorSlot error;
    const gssize read = g_input_stream_read_finish(G_INPUT_STREAM(source), result, error.out());
    if (read < 0)
      return pump.pipe_->fail(error.message());
    if (read == 0)
      return pump.pipe_->finish();
    pump.buffer_.resize(static_cast<std::size_t>(read));
    const bool go_on = pump.pipe_->push(std::move(pump.buffer_), [self = *owner]() {
      // On the worker that made room: the next read starts on the main thread.
      dispatch_to_main([self] { self->read_next(); });
    });
    if (go_on)
      pump.read_next();
  }

  GObjectPtr<GInputStream> stream_;
  std::shared_ptr<BodyPipe> pipe_;
  std::string buffer_;
};

std::map<std::string, std::string> query_params(GUri* uri) {
  std::map<std::string, std::string> params;
  const char* query = g_uri_get_query(uri);
  if (!query)
    return params;
  GHashTable* table = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr);
  if (!table)
    return params;
  GHashTableIter it;
  gpointer key = nullptr;
  gpointer value = nullptr;
  g_hash_table_iter_init(&it, table);
  while (g_hash_table_iter_next(&it, &key, &value)) {
    params.emplace(static_cast<const char*>(key), static_cast<const char*>(value));
  }
  g_hash_table_unref(table);
  return params;
}

}  // namespace

void AppScheme::register_on(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kAppScheme, &AppScheme::on_request, this,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
}

void AppScheme::on_request(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<AppScheme*>(self)->serve(request);
}

void AppScheme::serve(WebKitURISchemeRequest* request) {
  GUriPtr uri(
      g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED_QUERY, nullptr));
  const char* host = uri ? g_uri_get_host(uri.get()) : nullptr;
  if (!uri || !host || std::string_view(host) != "main") {
    return finish(request, IpcResponse::error(kStatusNotFound, "unknown app address"));
  }
  const std::string path = g_uri_get_path(uri.get());
  if (!path.starts_with(kBridgePrefix))
    return serve_asset(request, path.c_str());

  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (!method || std::string_view(method) != "POST") {
    return finish(request, IpcResponse::error(405, "bridge routes take POST"));
  }
  // Only the app's own page may call the bridge; a page of another origin (which the
  // window never shows, but a stray navigation could) is refused.
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    const char* origin = soup_message_headers_get_one(headers, "Origin");
    if (origin && std::string_view(origin) != kAppOrigin) {
      return finish(request, IpcResponse::error(kStatusOutsideScope,
                                                "bridge calls come from the app's page only"));
    }
  }
  serve_bridge(request, IpcRequest{path.substr(kBridgePrefix.size()), query_params(uri.get()), {}});
}

void AppScheme::serve_asset(WebKitURISchemeRequest* request, const char* path) {
  AssetLookup asset = lookup_asset(path, [](const std::string& name) {
    return g_resources_get_info(interface_resource(name).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE,
                                nullptr, nullptr, nullptr) != FALSE;
  });
  GBytesPtr data;
  if (asset.found) {
    data.reset(g_resources_lookup_data(interface_resource(asset.path).c_str(),
                                       G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
  }
  if (!data) {
    IpcResponse missing{kStatusNotFound, "text/plain", std::string("not found")};
    return finish(request, std::move(missing));
  }
  gsize size = 0;
  const auto* bytes = static_cast<const char*>(g_bytes_get_data(data.get(), &size));
  finish(request, IpcResponse{200, std::string(asset.mime_type), std::string(bytes, size)});
}

void AppScheme::serve_bridge(WebKitURISchemeRequest* request, IpcRequest call) {
  // The request stays alive until it is answered, however late that is.
  auto held = std::shared_ptr<WebKitURISchemeRequest>(
      static_cast<WebKitURISchemeRequest*>(g_object_ref(request)),
      [](WebKitURISchemeRequest* r) { g_object_unref(r); });
  // The pool only weakly: an answer that waits past the bridge must not keep its threads
  // running on facilities that are gone. Without it, a streamed answer becomes an error.
  Respond respond = [held, workers = bridge_.workers()](IpcResponse response) {
    const std::shared_ptr<TaskRunner> pool = workers.lock();
    finish(held.get(), std::move(response), pool.get());
  };

  // A new stream that we own: the reader releases it once the body has been read.
  GObjectPtr<GInputStream> body(webkit_uri_scheme_request_get_http_body(request));
  if (!body)
    return bridge_.handle(std::move(call), std::move(respond));
  if (bridge_.takes_body_as_it_arrives(call.route)) {
    auto pipe = std::make_shared<BodyPipe>(kBodyInFlight);
    std::erase_if(bodies_, [](const std::weak_ptr<BodyPipe>& old) { return old.expired(); });
    bodies_.push_back(pipe);
    std::make_shared<BodyPump>(std::move(body), pipe)->read_next();
    return bridge_.handle_body(std::move(call), std::move(pipe), std::move(respond));
  }
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const goffset expected = headers ? soup_message_headers_get_content_length(headers) : 0;
  BodyReader::start(std::move(body), expected,
                    [scheme = std::weak_ptr<AppScheme*>(self_), call = std::move(call),
                     respond](Result<std::string> read) mutable {
                      if (!read)
                        return respond(unreadable_request(read.error()));
                      const std::shared_ptr<AppScheme*> alive = scheme.lock();
                      if (!alive)
                        return respond(IpcResponse::error(kStatusFailed, "the program is ending"));
                      call.body = std::move(read).value();
                      (*alive)->bridge_.handle(std::move(call), respond);
                    });
}

AppScheme::~AppScheme() {
  // A route still waiting for a body that will never come now gives up, so that the
  // worker pool can be joined.
  for (const auto& held : bodies_) {
    if (auto pipe = held.lock())
      pipe->fail("the program is ending");
  }
}

}  // namespace vantiro::desktop

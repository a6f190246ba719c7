#include "app/linux/gtk/app_scheme.hpp"

#include <gio/gio.h>

#include <map>
#include <memory>
#include <string>

#include "app/linux/gtk/resources.hpp"
#include "app/linux/gtk/scheme_answer.hpp"
#include "app/linux/gtk/scheme_body.hpp"
#include "platform/linux/gobject_ptr.hpp"
#include "shell/assets.hpp"

namespace vantiro::desktop {
namespace {

constexpr std::string_view kBridgePrefix = "/__ipc/";
// What of a body may wait between the main thread that reads it and the worker that
// writes it.
constexpr std::size_t kBodyInFlight = 4 * kBodyReadChunk;

void finish(WebKitURISchemeRequest* request, IpcResponse response) {
  finish_scheme_request(request, std::move(response));
}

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
    finish_scheme_request(held.get(), std::move(response), pool.get());
  };

  // A new stream that we own: the reader releases it once the body has been read.
  GObjectPtr<GInputStream> body(webkit_uri_scheme_request_get_http_body(request));
  if (!body)
    return bridge_.handle(std::move(call), std::move(respond));
  if (bridge_.takes_body_as_it_arrives(call.route)) {
    auto pipe = std::make_shared<BodyPipe>(kBodyInFlight);
    std::erase_if(bodies_, [](const std::weak_ptr<BodyPipe>& old) { return old.expired(); });
    bodies_.push_back(pipe);
    pump_body(std::move(body), pipe);
    return bridge_.handle_body(std::move(call), std::move(pipe), std::move(respond));
  }
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const goffset expected = headers ? soup_message_headers_get_content_length(headers) : 0;
  read_whole_body(std::move(body), expected,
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

// vantiro-bench-bare-webview [--automation] [--ask-first] — the benchmark's peer: a bare
// WebKitGTK window (same size, same WebKit, no bridge logic) that loads a static page from
// a minimal URI scheme. It also offers the raw transport the bridge is built on, so the
// benchmark can compare the bridge with it: POST bare://page/sink reads and drops a body,
// GET bare://page/blob?size=N[&offset=O][&length=L] streams the bytes [O, O+L) of N zero
// bytes (cut at N) with X-File-Size: N, as the bridge answers a range of a file, POST
// bare://page/ping answers "{}".
// With --ask-first the page draws its text only once a POST to /ping has been answered:
// the least any page does that must ask its native side something before it shows.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kPage =
    "<!doctype html><html><head><meta charset='utf-8'><title>Bare</title></head>"
    "<body style='background:#050510;color:#e8e8f0;font-family:sans-serif'>"
    "<h1>Bare WebKitGTK</h1><p>A static page.</p></body></html>";

// The same text, put in by a script once the native side has answered.
constexpr const char* kAskingPage =
    "<!doctype html><html><head><meta charset='utf-8'><title>Bare</title></head>"
    "<body style='background:#050510;color:#e8e8f0;font-family:sans-serif'>"
    "<script type='module'>await (await fetch('/ping', {method: 'POST', body: '{}'})).text();"
    "document.body.innerHTML = '<h1>Bare WebKitGTK</h1><p>A static page.</p>';</script>"
    "</body></html>";

bool g_ask_first = false;
GtkWidget* g_window = nullptr;
WebKitWebView* g_view = nullptr;

void finish(WebKitURISchemeRequest* request, GInputStream* stream, gint64 length, const char* type,
            const char* file_size = nullptr) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", type);
  soup_message_headers_set_content_length(headers, length);
  if (file_size)
    soup_message_headers_replace(headers, "X-File-Size", file_size);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void finish_text(WebKitURISchemeRequest* request, const char* text, const char* type) {
  GBytes* bytes = g_bytes_new_static(text, std::strlen(text));
  finish(request, g_memory_input_stream_new_from_bytes(bytes),
         static_cast<gint64>(std::strlen(text)), type);
  g_bytes_unref(bytes);
}

// The number given as `name` in the query of `uri`, or `fallback`.
gsize query_number(const char* uri, const std::string& name, gsize fallback) {
  const char* at = std::strchr(uri, '?');
  const std::string key = name + "=";
  while (at) {
    ++at;
    if (std::strncmp(at, key.c_str(), key.size()) == 0)
      return std::strtoull(at + key.size(), nullptr, 10);
    at = std::strchr(at, '&');
  }
  return fallback;
}

struct Sink {
  WebKitURISchemeRequest* request;
  GInputStream* body;
};

void on_sink_read(GObject* source, GAsyncResult* result, gpointer data) {
  auto* sink = static_cast<Sink*>(data);
  GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, nullptr);
  const gsize size = chunk ? g_bytes_get_size(chunk) : 0;
  if (chunk)
    g_bytes_unref(chunk);
  if (size > 0) {
    g_input_stream_read_bytes_async(sink->body, 1 << 20, G_PRIORITY_DEFAULT, nullptr, on_sink_read,
                                    sink);
    return;
  }
  finish_text(sink->request, "{}", "application/json");
  g_object_unref(sink->request);
  g_object_unref(sink->body);
  delete sink;
}

void on_request(WebKitURISchemeRequest* request, gpointer) {
  const std::string path = webkit_uri_scheme_request_get_path(request);
  if (path == "/sink" || path == "/ping") {
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    if (!body)
      return finish_text(request, "{}", "application/json");
    auto* sink = new Sink{WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)),
                          G_INPUT_STREAM(g_object_ref(body))};
    g_input_stream_read_bytes_async(body, 1 << 20, G_PRIORITY_DEFAULT, nullptr, on_sink_read, sink);
    return;
  }
  if (path == "/blob") {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const gsize size = query_number(uri, "size", 0);
    const gsize offset = std::min(query_number(uri, "offset", 0), size);
    const gsize length = std::min(query_number(uri, "length", size), size - offset);
    auto* data = static_cast<char*>(g_malloc0(length ? length : 1));
    GBytes* bytes = g_bytes_new_take(data, length);
    finish(request, g_memory_input_stream_new_from_bytes(bytes), static_cast<gint64>(length),
           "application/octet-stream", std::to_string(size).c_str());
    g_bytes_unref(bytes);
    return;
  }
  finish_text(request, g_ask_first ? kAskingPage : kPage, "text/html");
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer) {
  return g_view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "bare-webview");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  bool automation = false;
  for (int i = 1; i < argc; ++i) {
    automation = automation || std::strcmp(argv[i], "--automation") == 0;
    g_ask_first = g_ask_first || std::strcmp(argv[i], "--ask-first") == 0;
  }
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "bare", on_request, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), "bare");
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
  }
  g_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                        "is-controlled-by-automation", automation, nullptr));
  g_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(g_window), "Bare");
  gtk_window_set_default_size(GTK_WINDOW(g_window), 1100, 720);
  gtk_container_add(GTK_CONTAINER(g_window), GTK_WIDGET(g_view));
  g_signal_connect(g_window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect_swapped(g_view, "close", G_CALLBACK(gtk_widget_destroy), g_window);
  webkit_web_view_load_uri(g_view, "bare://page/index.html");
  gtk_widget_show_all(g_window);
  gtk_main();
  return 0;
}

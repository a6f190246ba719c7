#include "wayland/screencast_portal.hpp"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include <algorithm>
#include <atomic>
#include <random>

namespace vantiro::recorder::linux_platform {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";
constexpr std::uint32_t kSourceMonitor = 1;
constexpr std::uint32_t kCursorEmbedded = 2;
constexpr std::uint32_t kPersistUntilRevoked = 2;
// Plain calls (not the user's choice) answer at once; a portal that does not is broken.
constexpr int kCallTimeoutMs = 10000;

template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const {
    if (p != nullptr)
      Free(p);
  }
};
void unref_object(GObject* o) {
  g_object_unref(o);
}
using ErrorPtr = std::unique_ptr<GError, Deleter<GError, g_error_free>>;
using VariantPtr = std::unique_ptr<GVariant, Deleter<GVariant, g_variant_unref>>;
using ContextPtr = std::unique_ptr<GMainContext, Deleter<GMainContext, g_main_context_unref>>;
using SourcePtr = std::unique_ptr<GSource, Deleter<GSource, g_source_unref>>;

std::string error_text(const GError* error) {
  if (error == nullptr)
    return "unknown error";
  // D-Bus errors carry the remote error's name in front of the text: keep the text.
  std::string text = error->message;
  if (text.rfind("GDBus.Error:", 0) == 0) {
    if (const auto colon = text.find(": "); colon != std::string::npos)
      text.erase(0, colon + 2);
  }
  return text;
}

// A unique handle token per request: the portal's request path is built from it.
std::string new_token() {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  return "vantiro" + std::to_string(random() % 1000000) + "_" + std::to_string(++counter);
}

}  // namespace

// A private connection to the session bus and the main context on which the portal's
// answers are received. Used by the thread that opened the session.
struct ScreenCastSession::Bus {
  GDBusConnection* connection = nullptr;
  ContextPtr context{g_main_context_new()};
  std::string session_handle;

  ~Bus() {
    if (connection == nullptr)
      return;
    if (!session_handle.empty())
      close_object(session_handle, "org.freedesktop.portal.Session");
    g_dbus_connection_flush_sync(connection, nullptr, nullptr);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    unref_object(G_OBJECT(connection));
  }

  // Asks the portal to close a request or session without waiting for its answer: a
  // portal busy with its dialog may answer late, and the desktop's 15 s are running.
  void close_object(const std::string& path, const char* interface) {
    g_dbus_connection_call(connection, kPortalName, path.c_str(), interface, "Close", nullptr,
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  }

  Status connect() {
    GError* raw = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
    ErrorPtr error(raw);
    if (address == nullptr)
      return make_error("cannot reach the session bus: " + error_text(error.get()));
    raw = nullptr;
    connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &raw);
    g_free(address);
    error.reset(raw);
    if (connection == nullptr)
      return make_error("cannot reach the session bus: " + error_text(error.get()));
    return {};
  }

  // A property of the ScreenCast interface, or nothing when the desktop has none.
  Result<VariantPtr> property(const char* name) {
    GError* raw = nullptr;
    VariantPtr reply(g_dbus_connection_call_sync(
        connection, kPortalName, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kScreenCast, name), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        kCallTimeoutMs, nullptr, &raw));
    ErrorPtr error(raw);
    if (!reply)
      return make_error("the desktop offers no screen sharing portal: " + error_text(error.get()));
    GVariant* value = nullptr;
    g_variant_get(reply.get(), "(v)", &value);
    return VariantPtr(value);
  }

  // Calls a portal method that answers through a Request object, and waits for the
  // answer's results (a{sv}). `options` is the method's options dictionary under
  // construction; the handle token is added here.
  Result<VariantPtr> request(const char* method, GVariant* leading_args, GVariantBuilder* options,
                             std::optional<std::chrono::milliseconds> within) {
    const std::string token = new_token();
    std::string sender = g_dbus_connection_get_unique_name(connection) + 1;  // without ':'
    std::replace(sender.begin(), sender.end(), '.', '_');
    const std::string request_path = std::string(kPortalPath) + "/request/" + sender + "/" + token;
    g_variant_builder_add(options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));

    struct Answer {
      bool done = false;
      std::uint32_t code = 2;
      VariantPtr results;
    } answer;
    // Subscribed before the call, so that an answer that comes at once is not missed.
    g_main_context_push_thread_default(context.get());
    const guint subscription = g_dbus_connection_signal_subscribe(
        connection, kPortalName, "org.freedesktop.portal.Request", "Response", request_path.c_str(),
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
           GVariant* parameters, gpointer data) {
          auto* got = static_cast<Answer*>(data);
          GVariant* results = nullptr;
          g_variant_get(parameters, "(u@a{sv})", &got->code, &results);
          got->results.reset(results);
          got->done = true;
        },
        &answer, nullptr);

    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE_TUPLE);
    if (leading_args != nullptr) {
      GVariantIter iter;
      g_variant_iter_init(&iter, leading_args);
      while (GVariant* child = g_variant_iter_next_value(&iter)) {
        g_variant_builder_add_value(&args, child);
        g_variant_unref(child);
      }
      g_variant_unref(leading_args);
    }
    g_variant_builder_add_value(&args, g_variant_builder_end(options));
    GError* raw = nullptr;
    VariantPtr reply(g_dbus_connection_call_sync(
        connection, kPortalName, kPortalPath, kScreenCast, method, g_variant_builder_end(&args),
        G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &raw));
    ErrorPtr error(raw);

    bool timed_out = false;
    if (reply) {
      SourcePtr timer;
      if (within) {
        timer.reset(g_timeout_source_new(static_cast<guint>(within->count())));
        g_source_set_callback(
            timer.get(),
            [](gpointer flag) {
              *static_cast<bool*>(flag) = true;
              return G_SOURCE_REMOVE;
            },
            &timed_out, nullptr);
        g_source_attach(timer.get(), context.get());
      }
      while (!answer.done && !timed_out)
        g_main_context_iteration(context.get(), TRUE);
      if (timer)
        g_source_destroy(timer.get());
    }
    g_dbus_connection_signal_unsubscribe(connection, subscription);
    g_main_context_pop_thread_default(context.get());

    if (!reply)
      return make_error("screen sharing failed: " + error_text(error.get()));
    if (!answer.done) {
      // Takes down whatever the portal shows; the caller closes the session.
      close_object(request_path, "org.freedesktop.portal.Request");
      return make_error(kScreenNotChosen);
    }
    // 1: the user cancelled; 2: the interaction ended otherwise (a refusal on some
    // desktops). Either way nothing is shared and the remedy is to choose again.
    if (answer.code != 0)
      return make_error(kSharingNotAllowed);
    return std::move(answer.results);
  }
};

ScreenCastSession::ScreenCastSession(std::unique_ptr<Bus> bus) : bus_(std::move(bus)) {}

ScreenCastSession::~ScreenCastSession() = default;

Result<std::unique_ptr<ScreenCastSession>> ScreenCastSession::open(
    const ScreenCastRequest& request) {
  auto bus = std::make_unique<Bus>();
  if (auto connected = bus->connect(); !connected)
    return Error{connected.error()};

  auto version = bus->property("version");
  if (!version)
    return Error{version.error()};
  const std::uint32_t portal_version = g_variant_is_of_type(version->get(), G_VARIANT_TYPE_UINT32)
                                           ? g_variant_get_uint32(version->get())
                                           : 0;
  std::uint32_t cursor_modes = 0;
  if (auto modes = bus->property("AvailableCursorModes");
      modes && g_variant_is_of_type(modes->get(), G_VARIANT_TYPE_UINT32))
    cursor_modes = g_variant_get_uint32(modes->get());

  // CreateSession
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  const std::string session_token = new_token();
  g_variant_builder_add(&options, "{sv}", "session_handle_token",
                        g_variant_new_string(session_token.c_str()));
  auto created = bus->request("CreateSession", nullptr, &options, std::chrono::seconds(10));
  if (!created)
    return Error{created.error()};
  const gchar* handle = nullptr;
  if (!g_variant_lookup(created->get(), "session_handle", "&s", &handle) &&
      !g_variant_lookup(created->get(), "session_handle", "&o", &handle))
    return make_error("screen sharing failed: the portal made no session");
  bus->session_handle = handle;

  // SelectSources: one monitor, the pointer in the picture, remembered until revoked.
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "types", g_variant_new_uint32(kSourceMonitor));
  g_variant_builder_add(&options, "{sv}", "multiple", g_variant_new_boolean(FALSE));
  if ((cursor_modes & kCursorEmbedded) != 0)
    g_variant_builder_add(&options, "{sv}", "cursor_mode", g_variant_new_uint32(kCursorEmbedded));
  if (portal_version >= 4) {
    g_variant_builder_add(&options, "{sv}", "persist_mode",
                          g_variant_new_uint32(kPersistUntilRevoked));
    if (request.restore_token)
      g_variant_builder_add(&options, "{sv}", "restore_token",
                            g_variant_new_string(request.restore_token->c_str()));
  }
  const std::string session_path = bus->session_handle;
  auto selected = bus->request("SelectSources", g_variant_new("(o)", session_path.c_str()),
                               &options, request.start_within);
  if (!selected)
    return Error{selected.error()};

  // Start: here the portal asks the user, unless it restores an earlier choice.
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  auto started = bus->request("Start", g_variant_new("(os)", session_path.c_str(), ""), &options,
                              request.start_within);
  if (!started)
    return Error{started.error()};

  std::unique_ptr<ScreenCastSession> session(new ScreenCastSession(std::move(bus)));
  GVariant* streams =
      g_variant_lookup_value(started->get(), "streams", G_VARIANT_TYPE("a(ua{sv})"));
  if (streams == nullptr || g_variant_n_children(streams) == 0) {
    if (streams != nullptr)
      g_variant_unref(streams);
    return make_error("screen sharing failed: the portal shares no screen");
  }
  GVariant* properties = nullptr;
  g_variant_get_child(streams, 0, "(u@a{sv})", &session->node_id_, &properties);
  g_variant_lookup(properties, "size", "(ii)", &session->width_, &session->height_);
  g_variant_unref(properties);
  g_variant_unref(streams);
  const gchar* token = nullptr;
  if (g_variant_lookup(started->get(), "restore_token", "&s", &token))
    session->restore_token_ = token;

  // OpenPipeWireRemote: the one descriptor through which the stream's frames come.
  GVariantBuilder remote_options;
  g_variant_builder_init(&remote_options, G_VARIANT_TYPE_VARDICT);
  GUnixFDList* fds = nullptr;
  GError* raw = nullptr;
  VariantPtr remote(g_dbus_connection_call_with_unix_fd_list_sync(
      session->bus_->connection, kPortalName, kPortalPath, kScreenCast, "OpenPipeWireRemote",
      g_variant_new("(oa{sv})", session_path.c_str(), &remote_options), G_VARIANT_TYPE("(h)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &fds, nullptr, &raw));
  ErrorPtr error(raw);
  if (!remote) {
    if (fds != nullptr)
      unref_object(G_OBJECT(fds));
    return make_error("screen sharing failed: " + error_text(error.get()));
  }
  gint32 index = -1;
  g_variant_get(remote.get(), "(h)", &index);
  raw = nullptr;
  const int fd = fds != nullptr ? g_unix_fd_list_get(fds, index, &raw) : -1;
  error.reset(raw);
  if (fds != nullptr)
    unref_object(G_OBJECT(fds));
  if (fd < 0)
    return make_error("screen sharing failed: the portal gave no PipeWire remote");
  session->pipewire_fd_.reset(fd);
  return session;
}

}  // namespace vantiro::recorder::linux_platform

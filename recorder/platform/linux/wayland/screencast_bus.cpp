/*
 * Speaks to the ScreenCast portal over a D-Bus connection of its own, with blocking calls. A
 * request picks a token, works out the path its answer will come from, subscribes there, makes the
 * call and then runs the private main context until the answer or the time limit. The session
 * handle that the caller stores links the steps: opening the PipeWire remote sends it, and the
 * destructor closes that session before the connection. GLib errors are turned into Result errors,
 * and GLib references are released on success and failure alike.
 */
#include "wayland/screencast_bus.hpp"

#include <gio/gunixfdlist.h>

#include <algorithm>
#include <atomic>
#include <random>

namespace vantiro::recorder::linux_platform {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";
// Plain calls (not the user's choice) answer at once; a portal that does not is broken.
constexpr int kCallTimeoutMs = 10000;

void unref_object(GObject* o) {
  g_object_unref(o);
}
using ErrorPtr = std::unique_ptr<GError, GlibFree<GError, g_error_free>>;
using SourcePtr = std::unique_ptr<GSource, GlibFree<GSource, g_source_unref>>;

std::string error_text(const GError* error) {
  if (error == nullptr)
    return "unknown error";
  // D-Bus errors carry the remote error's name in front of the text: keep the text.
  std::string text = error->message;
  // "GDBus.Error:org.example.Failed: no screen" becomes "no screen": the colon after "Error" has
  // no space behind it, so the first ": " found is the one that ends the remote name.
  if (text.rfind("GDBus.Error:", 0) == 0) {
    if (const auto colon = text.find(": "); colon != std::string::npos)
      text.erase(0, colon + 2);
  }
  return text;
}

// The arguments of a portal method: `leading_args` (a tuple, or null), then the options
// dictionary that `options` builds.
GVariant* method_arguments(GVariant* leading_args, GVariantBuilder* options) {
  // Copies the children of `leading_args` into a new tuple and puts the options last: (o) becomes
  // (oa{sv}), and null gives (a{sv}). Uses up both inputs: the reference to `leading_args` is
  // dropped here and the builder is ended, so the caller must not touch either again.
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE_TUPLE);
  if (leading_args != nullptr) {
    GVariantIter iter;
    g_variant_iter_init(&iter, leading_args);
    while (GVariant* child = g_variant_iter_next_value(&iter)) {
      g_variant_builder_add_value(&args, child);
      // The iterator hands out a new reference for each child and the builder takes its own, so
      // this one must go.
      g_variant_unref(child);
    }
    g_variant_unref(leading_args);
  }
  g_variant_builder_add_value(&args, g_variant_builder_end(options));
  return g_variant_builder_end(&args);
}

}  // namespace

// Gives for example "vantiro482913_1". The counter keeps tokens apart within the process even when
// the random part repeats, and letters, digits and '_' are all that an object path element may
// contain.
std::string new_handle_token() {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  return "vantiro" + std::to_string(random() % 1000000) + "_" + std::to_string(++counter);
}

// The connection is opened by address rather than taken from GLib's shared one, so the destructor
// can close it without cutting off other users in the process. The message bus flag makes it
// register with the bus and get the unique name that request_path needs.
Result<std::unique_ptr<ScreenCastBus>> ScreenCastBus::connect() {
  std::unique_ptr<ScreenCastBus> bus(new ScreenCastBus());
  GError* raw = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
  ErrorPtr error(raw);
  if (address == nullptr)
    return make_error("cannot reach the session bus: " + error_text(error.get()));
  // GLib wants the error pointer null on entry; the earlier error, if there was one, already
  // belongs to `error`.
  raw = nullptr;
  bus->connection_ = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw);
  g_free(address);
  error.reset(raw);
  if (bus->connection_ == nullptr)
    return make_error("cannot reach the session bus: " + error_text(error.get()));
  return bus;
}

ScreenCastBus::~ScreenCastBus() {
  if (connection_ == nullptr)
    return;
  if (!session_handle_.empty())
    close_object(session_handle_, "org.freedesktop.portal.Session");
  // The session's Close call was only queued, so it has to be written out before the connection is
  // closed.
  g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  unref_object(G_OBJECT(connection_));
}

void ScreenCastBus::close_object(const std::string& path, const char* interface) {
  // With no callback, the reply is not waited for and a failure goes unnoticed.
  g_dbus_connection_call(connection_, kPortalName, path.c_str(), interface, "Close", nullptr,
                         nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

Result<VariantPtr> ScreenCastBus::property(const char* name) {
  GError* raw = nullptr;
  VariantPtr reply(g_dbus_connection_call_sync(
      connection_, kPortalName, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kScreenCast, name), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
      kCallTimeoutMs, nullptr, &raw));
  ErrorPtr error(raw);
  if (!reply)
    return make_error("the desktop offers no screen sharing portal: " + error_text(error.get()));
  // The reply wraps the property in a variant; unpacking gives a reference of its own, which
  // outlives the reply.
  GVariant* value = nullptr;
  g_variant_get(reply.get(), "(v)", &value);
  return VariantPtr(value);
}

std::string ScreenCastBus::request_path(const std::string& token) const {
  // With the unique name ":1.42" and the token "vantiro7_1" the path ends in
  // "/request/1_42/vantiro7_1".
  std::string sender = g_dbus_connection_get_unique_name(connection_) + 1;  // without ':'
  std::replace(sender.begin(), sender.end(), '.', '_');
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

guint ScreenCastBus::subscribe_response(const std::string& path, Response& response) {
  // The callback runs on the context that is the thread default at this moment, and it writes
  // through the address of `response`, which must therefore stay alive until the subscription is
  // removed.
  return g_dbus_connection_signal_subscribe(
      connection_, kPortalName, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
         GVariant* parameters, gpointer data) {
        auto* got = static_cast<Response*>(data);
        GVariant* results = nullptr;
        g_variant_get(parameters, "(u@a{sv})", &got->code, &results);
        got->results.reset(results);
        got->done = true;
      },
      &response, nullptr);
}

void ScreenCastBus::wait_for(const Response& response,
                             std::optional<std::chrono::milliseconds> within) {
  // Without `within` no timer is made and only the Response ends the wait. The timer also wakes
  // the blocking iteration, which would otherwise sleep on past the limit.
  bool timed_out = false;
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
    g_source_attach(timer.get(), context_.get());
  }
  while (!response.done && !timed_out)
    g_main_context_iteration(context_.get(), TRUE);
  // The context holds its own reference, so dropping ours would leave the timer attached, with a
  // pointer to a local flag that is about to go.
  if (timer)
    g_source_destroy(timer.get());
}

Result<VariantPtr> ScreenCastBus::request(const char* method, GVariant* leading_args,
                                          GVariantBuilder* options,
                                          std::optional<std::chrono::milliseconds> within) {
  const std::string token = new_handle_token();
  const std::string path = request_path(token);
  // Must come before method_arguments, which ends the builder.
  g_variant_builder_add(options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));

  Response response;
  // Subscribed before the call, so that an answer that comes at once is not missed.
  g_main_context_push_thread_default(context_.get());
  // The context is pushed first, so the signal is delivered there. The blocking call below does
  // not run that context: an answer that arrives during it stays queued until wait_for.
  const guint subscription = subscribe_response(path, response);
  GError* raw = nullptr;
  VariantPtr reply(g_dbus_connection_call_sync(connection_, kPortalName, kPortalPath, kScreenCast,
                                               method, method_arguments(leading_args, options),
                                               G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
                                               kCallTimeoutMs, nullptr, &raw));
  ErrorPtr error(raw);
  // After a failed call no answer can be expected, and a wait without a limit might never return.
  if (reply)
    wait_for(response, within);
  // Done before the returns below, so that each path drops the pointer to the local `response` and
  // leaves the thread's context stack as it was.
  g_dbus_connection_signal_unsubscribe(connection_, subscription);
  g_main_context_pop_thread_default(context_.get());

  if (!reply)
    return make_error("screen sharing failed: " + error_text(error.get()));
  // Tests the answer and not the timer, so an answer that came in together with the time limit
  // still counts.
  if (!response.done) {
    // Takes down whatever the portal shows; the caller closes the session.
    close_object(path, "org.freedesktop.portal.Request");
    return make_error(kScreenNotChosen);
  }
  // 1: the user cancelled; 2: the interaction ended otherwise (a refusal on some
  // desktops). Either way nothing is shared and the remedy is to choose again.
  if (response.code != 0)
    return make_error(kSharingNotAllowed);
  return std::move(response.results);
}

// The session handle must have been set before. The builder stays empty, as no options are sent,
// and g_variant_new uses it up.
Result<UniqueFd> ScreenCastBus::open_pipewire_remote() {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  GUnixFDList* fds = nullptr;
  GError* raw = nullptr;
  VariantPtr remote(g_dbus_connection_call_with_unix_fd_list_sync(
      connection_, kPortalName, kPortalPath, kScreenCast, "OpenPipeWireRemote",
      g_variant_new("(oa{sv})", session_handle_.c_str(), &options), G_VARIANT_TYPE("(h)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &fds, nullptr, &raw));
  ErrorPtr error(raw);
  if (!remote) {
    if (fds != nullptr)
      unref_object(G_OBJECT(fds));
    return make_error("screen sharing failed: " + error_text(error.get()));
  }
  // The reply carries an index into the descriptor list, not a descriptor: 0 means the first one
  // in the list.
  gint32 index = -1;
  g_variant_get(remote.get(), "(h)", &index);
  raw = nullptr;
  // g_unix_fd_list_get returns a duplicate, so the list can be released while the caller keeps its
  // descriptor. A reply without a list gives -1 and ends in the error below.
  const int fd = fds != nullptr ? g_unix_fd_list_get(fds, index, &raw) : -1;
  error.reset(raw);
  if (fds != nullptr)
    unref_object(G_OBJECT(fds));
  if (fd < 0)
    return make_error("screen sharing failed: the portal gave no PipeWire remote");
  return UniqueFd(fd);
}

}  // namespace vantiro::recorder::linux_platform

/*
 * Runs the ScreenCast portal handshake over one bus connection and holds what it yields. open()
 * takes the steps in a fixed order, because each builds on the one before: the abilities read
 * first decide which options select_sources() sends, and the handle that create_session() puts on
 * the bus names the session in the later requests. start() fills in the node, the size and the
 * token, and the PipeWire descriptor is fetched last. The first step that fails ends the open with
 * its own error.
 */
#include "wayland/screencast_portal.hpp"

#include "wayland/screencast_bus.hpp"

namespace vantiro::recorder::linux_platform {

namespace {

constexpr std::uint32_t kSourceMonitor = 1;
constexpr std::uint32_t kCursorEmbedded = 2;
constexpr std::uint32_t kPersistUntilRevoked = 2;

}  // namespace

ScreenCastSession::ScreenCastSession(std::unique_ptr<ScreenCastBus> bus) : bus_(std::move(bus)) {}

// Defaulted here because the header only declares ScreenCastBus, and the unique_ptr needs the
// complete type to delete it.
ScreenCastSession::~ScreenCastSession() = default;

Result<std::unique_ptr<ScreenCastSession>> ScreenCastSession::open(
    const ScreenCastRequest& request) {
  auto bus = ScreenCastBus::connect();
  if (!bus)
    return Error{bus.error()};
  // Whatever step fails, the portal's session (once made) is closed with the bus.
  std::unique_ptr<ScreenCastSession> session(new ScreenCastSession(std::move(*bus)));
  auto abilities = session->read_abilities();
  if (!abilities)
    return Error{abilities.error()};
  if (auto created = session->create_session(); !created)
    return Error{created.error()};
  if (auto selected = session->select_sources(*abilities, request); !selected)
    return Error{selected.error()};
  if (auto started = session->start(request.start_within); !started)
    return Error{started.error()};
  auto fd = session->bus_->open_pipewire_remote();
  if (!fd)
    return Error{fd.error()};
  session->pipewire_fd_ = std::move(*fd);
  return session;
}

Result<ScreenCastSession::Abilities> ScreenCastSession::read_abilities() {
  // An unreadable version ends the open, whereas a value of another type leaves 0, which
  // select_sources() treats as older than 4.
  auto version = bus_->property("version");
  if (!version)
    return Error{version.error()};
  Abilities abilities;
  if (g_variant_is_of_type(version->get(), G_VARIANT_TYPE_UINT32))
    abilities.version = g_variant_get_uint32(version->get());
  // A failure here is tolerated: the modes stay 0 and select_sources() then names no cursor mode.
  if (auto modes = bus_->property("AvailableCursorModes");
      modes && g_variant_is_of_type(modes->get(), G_VARIANT_TYPE_UINT32))
    abilities.cursor_modes = g_variant_get_uint32(modes->get());
  return abilities;
}

Status ScreenCastSession::create_session() {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  const std::string session_token = new_handle_token();
  g_variant_builder_add(&options, "{sv}", "session_handle_token",
                        g_variant_new_string(session_token.c_str()));
  auto created = bus_->request("CreateSession", nullptr, &options, std::chrono::seconds(10));
  if (!created)
    return Error{created.error()};
  const gchar* handle = nullptr;
  // The handle is accepted as a plain string or as an object path, since a lookup with the wrong
  // type simply fails. The & borrows the text from `created`, which must therefore outlive
  // `handle`.
  if (!g_variant_lookup(created->get(), "session_handle", "&s", &handle) &&
      !g_variant_lookup(created->get(), "session_handle", "&o", &handle))
    return make_error("screen sharing failed: the portal made no session");
  bus_->set_session_handle(handle);
  return {};
}

// One monitor, the pointer in the picture, remembered until revoked; the earlier choice
// offered when the request has its token.
Status ScreenCastSession::select_sources(const Abilities& abilities,
                                         const ScreenCastRequest& request) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "types", g_variant_new_uint32(kSourceMonitor));
  g_variant_builder_add(&options, "{sv}", "multiple", g_variant_new_boolean(FALSE));
  // The modes are a bit mask: 3 & 2 gives 2 and the option is sent, 1 & 2 gives 0 and it is left
  // out.
  if ((abilities.cursor_modes & kCursorEmbedded) != 0)
    g_variant_builder_add(&options, "{sv}", "cursor_mode", g_variant_new_uint32(kCursorEmbedded));
  // Below version 4 neither option is sent, so a token in the request goes unused.
  if (abilities.version >= 4) {
    g_variant_builder_add(&options, "{sv}", "persist_mode",
                          g_variant_new_uint32(kPersistUntilRevoked));
    if (request.restore_token)
      g_variant_builder_add(&options, "{sv}", "restore_token",
                            g_variant_new_string(request.restore_token->c_str()));
  }
  auto selected =
      bus_->request("SelectSources", g_variant_new("(o)", bus_->session_handle().c_str()), &options,
                    request.start_within);
  if (!selected)
    return Error{selected.error()};
  return {};
}

// Here the portal asks the person, unless it restores an earlier choice.
Status ScreenCastSession::start(std::optional<std::chrono::milliseconds> within) {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  auto started = bus_->request("Start", g_variant_new("(os)", bus_->session_handle().c_str(), ""),
                               &options, within);
  if (!started)
    return Error{started.error()};
  // Null when the entry is missing or has another type. Otherwise this is a reference of our own,
  // which each way out has to release.
  GVariant* streams =
      g_variant_lookup_value(started->get(), "streams", G_VARIANT_TYPE("a(ua{sv})"));
  if (streams == nullptr || g_variant_n_children(streams) == 0) {
    if (streams != nullptr)
      g_variant_unref(streams);
    return make_error("screen sharing failed: the portal shares no screen");
  }
  GVariant* properties = nullptr;
  // One stream is enough because select_sources() asked for a single source. The @ hands out
  // `properties` as a new reference, released below.
  g_variant_get_child(streams, 0, "(u@a{sv})", &node_id_, &properties);
  // Without a size entry the lookup writes nothing, and width and height keep their 0.
  g_variant_lookup(properties, "size", "(ii)", &width_, &height_);
  g_variant_unref(properties);
  g_variant_unref(streams);
  const gchar* token = nullptr;
  // The borrowed text is copied into the member before `started` goes. Without a token the member
  // stays empty, which keep_token() reports as an error.
  if (g_variant_lookup(started->get(), "restore_token", "&s", &token))
    restore_token_ = token;
  return {};
}

}  // namespace vantiro::recorder::linux_platform

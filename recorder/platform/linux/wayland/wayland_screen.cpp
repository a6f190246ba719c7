#include "wayland/wayland_screen.hpp"

#include "wayland/screen_cast_token_store.hpp"

namespace vantiro::recorder::linux_platform {

namespace {

// The portal gives a new token with every session: the one offered is used up.
Status keep_token(const std::filesystem::path& file, const ScreenCastSession& session) {
  if (session.restore_token().empty())
    return make_error("the desktop cannot remember the chosen screen (no restore token)");
  return write_restore_token(file, session.restore_token());
}

}  // namespace

Result<DisplayInfo> WaylandScreen::open() {
  if (screen_)
    return display_;
  auto file = restore_token_path();
  if (!file)
    return Error{file.error()};
  const std::optional<std::string> token = read_restore_token(*file);
  if (!token)
    return make_error(kScreenNotChosen);
  auto session = ScreenCastSession::open(ScreenCastRequest{token, kRestoreWithin});
  if (!session)
    return Error{session.error()};
  // A token that cannot be kept leaves the old one, which the portal no longer knows:
  // the next start then says the screen must be chosen again.
  (void)keep_token(*file, **session);
  auto screen = PipeWireScreen::connect((*session)->take_pipewire_fd(), (*session)->node_id());
  if (!screen)
    return Error{screen.error()};
  session_ = std::move(*session);
  screen_ = std::move(*screen);
  display_ = DisplayInfo{"screencast", 0, 0, screen_->screen_width(), screen_->screen_height()};
  return display_;
}

Result<std::unique_ptr<ScreenSource>> WaylandScreen::take_source(
    const StreamConfiguration& config) {
  if (!screen_)
    return make_error("the screen sharing stream is not open");
  screen_->set_picture_size(config.width, config.height);
  return std::unique_ptr<ScreenSource>(std::move(screen_));
}

Status choose_wayland_screen() {
  auto file = restore_token_path();
  if (!file)
    return Error{file.error()};
  // No token offered: the person choosing may pick another screen than last time.
  auto session = ScreenCastSession::open(ScreenCastRequest{std::nullopt, std::nullopt});
  if (!session)
    return Error{session.error()};
  return keep_token(*file, **session);
}

bool wayland_screen_chosen() {
  auto file = restore_token_path();
  return file && read_restore_token(*file);
}

}  // namespace vantiro::recorder::linux_platform

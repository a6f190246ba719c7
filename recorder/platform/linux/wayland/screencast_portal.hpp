#pragma once
// The ScreenCast portal of a Wayland desktop, spoken to through GDBus: one session that
// shares one monitor, the pointer drawn into the picture, and asks the desktop to remember
// the choice (persist mode 2: until the user takes it back). The portal answers with a
// PipeWire remote (a file descriptor), the stream's node and a new restore token; the
// session ends, and the desktop stops sharing, when the object goes.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "vantiro/result.hpp"
#include "vantiro/unique_fd.hpp"
#include "wayland/screencast_answers.hpp"

namespace vantiro::recorder::linux_platform {

class ScreenCastBus;

struct ScreenCastRequest {
  // The token of an earlier choice; the portal then starts without asking when it still
  // knows it.
  std::optional<std::string> restore_token;
  // How long the portal may take to start sharing before the session is closed, which
  // also takes down a dialog it shows. Nothing: as long as the person choosing needs.
  std::optional<std::chrono::milliseconds> start_within;
};

class ScreenCastSession {
 public:
  // Refused or cancelled: kSharingNotAllowed. Not started within `start_within`:
  // kScreenNotChosen. Otherwise the bus's or the portal's text.
  static Result<std::unique_ptr<ScreenCastSession>> open(const ScreenCastRequest& request);
  ~ScreenCastSession();
  ScreenCastSession(const ScreenCastSession&) = delete;
  ScreenCastSession& operator=(const ScreenCastSession&) = delete;

  // The PipeWire remote; empty after the first call.
  UniqueFd take_pipewire_fd() { return std::move(pipewire_fd_); }
  std::uint32_t node_id() const { return node_id_; }
  // The monitor's size as the portal tells it; 0 when it does not.
  int width() const { return width_; }
  int height() const { return height_; }
  // The token to offer next time; empty when the portal gave none.
  const std::string& restore_token() const { return restore_token_; }

 private:
  explicit ScreenCastSession(std::unique_ptr<ScreenCastBus> bus);

  // The session's steps, in the order open() takes them.
  struct Abilities {
    std::uint32_t version = 0;
    std::uint32_t cursor_modes = 0;
  };
  Result<Abilities> read_abilities();
  Status create_session();
  Status select_sources(const Abilities& abilities, const ScreenCastRequest& request);
  // Start: keeps the shared stream's node and size and the new restore token.
  Status start(std::optional<std::chrono::milliseconds> within);

  std::unique_ptr<ScreenCastBus> bus_;
  UniqueFd pipewire_fd_;
  std::uint32_t node_id_ = 0;
  int width_ = 0;
  int height_ = 0;
  std::string restore_token_;
};

}  // namespace vantiro::recorder::linux_platform

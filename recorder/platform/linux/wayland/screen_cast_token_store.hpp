#pragma once
// The screen the user chose ahead on a Wayland desktop: the ScreenCast portal's restore
// token, kept in $XDG_STATE_HOME/vantiro/screen-cast-token (else
// ~/.local/state/vantiro/...) with mode 0600, so that later recordings start without a
// dialog.
#include <filesystem>
#include <optional>
#include <string>

#include "vantiro/result.hpp"

namespace vantiro::recorder::linux_platform {

// The file that keeps the restore token; an error when neither XDG_STATE_HOME (absolute)
// nor HOME tells where the user's state lives.
Result<std::filesystem::path> restore_token_path();

// The kept token, or nothing when none is kept (or what is there is not a token).
std::optional<std::string> read_restore_token(const std::filesystem::path& file);

// Replaces the kept token (folder made with mode 0700, file written whole with mode
// 0600, then renamed into place). Tokens are short printable texts; others are refused.
Status write_restore_token(const std::filesystem::path& file, const std::string& token);

// True for a text that may be kept and offered as a token.
bool is_valid_restore_token(const std::string& token);

}  // namespace vantiro::recorder::linux_platform

#pragma once
// get_settings / update_settings over the settings record of AppState.
#include "commands/command_table.hpp"
#include "state/app_state.hpp"

namespace vantiro::desktop {

Reply get_settings(const AppState& state);
// `settings` has already passed check_settings_argument.
Reply update_settings(AppState& state, const Json& settings);
// The argument check of update_settings: the object must read as a whole record.
Status check_settings_argument(const Json& settings);

}  // namespace vantiro::desktop

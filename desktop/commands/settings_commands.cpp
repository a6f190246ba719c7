#include "commands/settings_commands.hpp"

namespace vantiro::desktop {

Reply get_settings(const AppState& state) {
  return to_json(state.settings());
}

Reply update_settings(AppState& state, const Json& settings) {
  // Read before taking the lock: a record that cannot be read leaves the stored one as is.
  auto record = read_app_settings(settings);
  if (!record)
    return make_error(record.error());
  state.replace_settings(std::move(record).value());
  return Json(nullptr);
}

Status check_settings_argument(const Json& settings) {
  auto record = read_app_settings(settings);
  if (!record)
    return make_error(record.error());
  return {};
}

}  // namespace vantiro::desktop

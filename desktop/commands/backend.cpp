#include "commands/backend.hpp"

#include "commands/folder_commands.hpp"
#include "commands/key_store.hpp"
#include "commands/meeting_commands.hpp"
#include "commands/recorder_control.hpp"
#include "commands/screen_choice.hpp"
#include "commands/settings_commands.hpp"

namespace vantiro::desktop {

namespace {

std::vector<CommandDef> command_defs(BackendPlatform& platform, const BackendConfig& config,
                                     AppState& app, RecorderControl& recorder,
                                     ScreenChoice& screen) {
  using enum ArgType;
  using enum Execution;
  // The whole command set, registered once. Every name the page may call is here; all
  // others are answered "not found" by the table.
  return {
      {"get_settings", {}, kSync, [&](const Args&) { return get_settings(app); }},
      {"update_settings",
       {{"settings", kObject, &check_settings_argument}},
       kSync,
       [&](const Args& args) { return update_settings(app, args.object("settings")); }},
      // The probes read the process table, a few milliseconds (more on a loaded machine
      // with many processes): on a worker, so the window goes on drawing meanwhile.
      {"detect_meeting_apps",
       {},
       kAsync,
       [&](const Args&) -> Reply {
         return Json(detect_meeting_apps(*platform.processes, config.probes));
       }},
      // Each keychain call holds its thread for a few hundred milliseconds (the first opens
      // the Secret Service session; a locked keyring waits for the person): on the serial
      // worker, so the window draws meanwhile, and in the order the page sent them, so a
      // read after a save or clear sees its outcome and the answers come back in that order.
      {"save_api_key",
       {{"apiKey", kString}},
       kSerial,
       [&](const Args& args) {
         return save_api_key(*platform.secrets, config.app_id, args.string("apiKey"));
       }},
      {"get_api_key",
       {},
       kSerial,
       [&](const Args&) { return get_api_key(*platform.secrets, config.app_id); }},
      {"clear_api_key",
       {},
       kSerial,
       [&](const Args&) { return clear_api_key(*platform.secrets, config.app_id); }},
      {"start_recording_capture",
       {{"filename", kString}},
       kAsync,
       [&](const Args& args) { return recorder.start(args.string("filename")); }},
      {"stop_recording_capture", {}, kAsync, [&](const Args&) { return recorder.stop(); }},
      {"get_recording_levels", {}, kAsync, [&](const Args&) { return recorder.levels(); }},
      // The screen to record on a Wayland desktop, chosen ahead of any recording. The
      // choice waits for the person in the desktop's dialog, on a worker; its cancel
      // runs at once on the main thread and only asks that wait to end.
      {"get_screen_status", {}, kAsync, [&](const Args&) { return screen.status(); }},
      {"choose_screen", {}, kAsync, [&](const Args&) { return screen.choose(); }},
      {"cancel_choose_screen", {}, kSync, [&](const Args&) { return screen.cancel(); }},
      {"start_recording",
       {{"appName", kString}},
       kSync,
       [&](const Args& args) {
         return start_recording(app, args.string("appName"), platform.environment->local_now());
       }},
      {"stop_recording", {}, kSync, [&](const Args&) { return stop_recording(app); }},
      {"get_meeting_state", {}, kSync, [&](const Args&) { return get_meeting_state(app); }},
      {"move_dir",
       {{"from", kString}, {"to", kString}},
       kSync,
       [&](const Args& args) {
         return move_dir(*platform.environment, args.string("from"), args.string("to"));
       }},
      {"open_recordings_folder",
       {{"rel", kString}},
       kSync,
       [&](const Args& args) {
         return open_recordings_folder(*platform.environment, *platform.programs,
                                       config.folder_opener, args.string("rel"));
       }},
  };
}

}  // namespace

Backend::Backend(BackendPlatform platform, BackendConfig config, std::shared_ptr<TaskRunner> runner,
                 std::shared_ptr<TaskRunner> keychain_runner)
    : platform_(std::move(platform)),
      config_(std::move(config)),
      recorder_control_(std::make_unique<RecorderControl>(
          *recorder_state_, *platform_.environment, *platform_.recorder,
          config_.recorder_timeouts.start_reply, config_.recorder_timeouts.stop_grace,
          config_.recorder_timeouts.levels_reply)),
      screen_choice_(std::make_unique<ScreenChoice>(*platform_.recorder,
                                                    config_.recorder_timeouts.screen_status_reply)),
      commands_(std::make_unique<CommandTable>(
          command_defs(platform_, config_, app_state_, *recorder_control_, *screen_choice_),
          std::move(runner), std::move(keychain_runner))) {}

// The program is ending: recorder waits (a screen choice's too) give up; then the command table
// (destroyed first) ends its runners: the keychain's serial worker finishes the keychain calls
// already sent and joins, and the worker pool drops its queued calls and joins the running ones.
Backend::~Backend() {
  recorder_control_->shut_down();
  screen_choice_->shut_down();
}

}  // namespace vantiro::desktop

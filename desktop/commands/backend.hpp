#pragma once
// The backend of vantiro-desktop without any window: shared state, the platform it runs
// on and the command table over them. The desktop shell, `vantiro-invoke` and the tests each
// build one.
#include <chrono>
#include <memory>
#include <span>
#include <string>

#include "commands/command_table.hpp"
#include "commands/detection.hpp"
#include "platform/environment.hpp"
#include "platform/process.hpp"
#include "platform/process_table.hpp"
#include "platform/secret_store.hpp"
#include "state/app_state.hpp"
#include "state/recorder_state.hpp"
#include "vantiro/recorder_protocol.hpp"

namespace vantiro::desktop {

// What the commands reach of the machine, each behind its platform interface.
struct BackendPlatform {
  std::unique_ptr<ProcessTable> processes;  // what meeting detection looks at
  std::unique_ptr<SecretStore> secrets;
  std::unique_ptr<Environment> environment;
  std::unique_ptr<ProgramStarter> programs;
  std::unique_ptr<ChildLauncher> recorder;  // starts the companion vantiro-recorder
};

struct RecorderTimeouts {
  // The recorder must answer its start line within this time.
  std::chrono::milliseconds start_reply{recorder_protocol::kStartReplyWithin};
  // After "stop" the recorder gets this long to finish its file before it is killed.
  std::chrono::milliseconds stop_grace{2'000};
  // The recorder answers "levels" at once; a stop waits behind a late one at most this long.
  std::chrono::milliseconds levels_reply{1'000};
  // The recorder tells whether a screen must be chosen from a file it reads: at once.
  std::chrono::milliseconds screen_status_reply{5'000};
};

struct BackendConfig {
  std::string app_id;                      // also the keychain service name
  std::span<const ProcessProbe> probes;    // the platform's meeting-detection table
  std::string folder_opener = "xdg-open";  // shows a folder in the file manager
  RecorderTimeouts recorder_timeouts;
};

class RecorderControl;
class ScreenChoice;

class Backend {
 public:
  // `runner` runs the asynchronous commands; `keychain_runner` runs the keychain commands
  // one at a time in the order they arrive (a SerialRunner of their own, so that they
  // never wait behind a recorder start).
  Backend(BackendPlatform platform, BackendConfig config, std::shared_ptr<TaskRunner> runner,
          std::shared_ptr<TaskRunner> keychain_runner);
  ~Backend();
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  const CommandTable& commands() const { return *commands_; }
  AppState& app_state() { return app_state_; }
  RecorderState& recorder_state() { return *recorder_state_; }

 private:
  BackendPlatform platform_;
  BackendConfig config_;
  AppState app_state_;
  std::shared_ptr<RecorderState> recorder_state_ = std::make_shared<RecorderState>();
  std::unique_ptr<RecorderControl> recorder_control_;
  std::unique_ptr<ScreenChoice> screen_choice_;
  std::unique_ptr<CommandTable> commands_;
};

}  // namespace vantiro::desktop

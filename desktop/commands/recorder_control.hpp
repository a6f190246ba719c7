#pragma once
// start_recording_capture / stop_recording_capture: one vantiro-recorder per recording,
// told on its standard input which file to write. Both run on worker threads and hold the
// `child` lock for their whole run, so starts and stops are strictly serialised.
// get_recording_levels asks the running recorder between them, under the same lock.
#include <chrono>
#include <mutex>
#include <stop_token>
#include <string>

#include "commands/command_table.hpp"
#include "platform/environment.hpp"
#include "platform/process.hpp"
#include "state/recorder_state.hpp"

namespace vantiro::desktop {

// The file name the page asked for must stay a plain name inside the recordings folder:
// no path separator, no "." or "..", no line break or other control character (a line
// break would split the recorder's command line).
Status check_recording_filename(const std::string& filename);

class RecorderControl {
 public:
  RecorderControl(RecorderState& state, Environment& env, ChildLauncher& launcher,
                  std::chrono::milliseconds start_reply_timeout,
                  std::chrono::milliseconds stop_grace,
                  std::chrono::milliseconds levels_timeout = std::chrono::seconds(1));

  // Answers the absolute path of the file being recorded.
  Reply start(const std::string& filename);
  // Answers the path of the last successful start, or "" when none was stored.
  Reply stop();
  // Asks the running recorder for its tracks' levels ("levels"), waiting at most
  // `levels_timeout` for the reply. Answers every value null when no recording runs, and
  // also while a start or stop holds the recorder: the meters are asked again soon, and
  // a stop must never wait behind them.
  Reply levels();

  // The program is ending. A start that has not launched its recorder yet launches none;
  // a start waiting for the reply gives up at once (its recorder's input closes, so it
  // ends); a stop waiting out the grace period returns without killing its recorder,
  // which has been told to stop and finishes its file. Any thread.
  void shut_down();

 private:
  RecorderState& state_;
  Environment& env_;
  ChildLauncher& launcher_;
  std::chrono::milliseconds start_reply_timeout_;
  std::chrono::milliseconds stop_grace_;
  std::chrono::milliseconds levels_timeout_;
  // Taken around the launch, so that no recorder is launched once shut_down() returned.
  std::mutex launch_mutex_;
  std::stop_source ending_;
};

}  // namespace vantiro::desktop

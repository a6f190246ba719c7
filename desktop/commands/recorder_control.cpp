#include "commands/recorder_control.hpp"

#include <filesystem>

#include "commands/child_reply.hpp"
#include "commands/home_paths.hpp"
#include "commands/recording_levels.hpp"
#include "commands/text.hpp"
#include "vantiro/recorder_protocol.hpp"
#include "vantiro/unique_fd.hpp"

namespace vantiro::desktop {

namespace fs = std::filesystem;
namespace protocol = recorder_protocol;

Status check_recording_filename(const std::string& filename) {
  const auto refuse = [&] {
    return make_error("invalid recording file name: " + Json(utf8_lossy(filename)).dump());
  };
  if (filename.empty() || filename == "." || filename == "..")
    return refuse();
  for (unsigned char c : filename) {
    if (c == '/' || c < 0x20 || c == 0x7F)
      return refuse();
  }
  return {};
}

RecorderControl::RecorderControl(RecorderState& state, Environment& env, ChildLauncher& launcher,
                                 std::chrono::milliseconds start_reply_timeout,
                                 std::chrono::milliseconds stop_grace,
                                 std::chrono::milliseconds levels_timeout)
    : state_(state),
      env_(env),
      launcher_(launcher),
      start_reply_timeout_(start_reply_timeout),
      stop_grace_(stop_grace),
      levels_timeout_(levels_timeout) {}

Reply RecorderControl::start(const std::string& filename) {
  std::lock_guard child_lock(state_.child_mutex);
  if (state_.child)
    return make_error("recording already in progress");

  if (Status name_ok = check_recording_filename(filename); !name_ok) {
    return make_error(name_ok.error());
  }
  auto home = home_from_env(env_);
  if (!home)
    return make_error(home.error());
  const fs::path folder = fs::path(*home) / "Vantiro" / "recordings";
  std::error_code error;
  fs::create_directories(folder, error);
  if (error)
    return make_error(errno_text(error.value()));
  const std::string output_path = (folder / filename).string();

  std::unique_ptr<ChildProcess> child;
  {
    std::lock_guard launch_lock(launch_mutex_);
    if (ending_.stop_requested())
      return make_error(std::string(kProgramEnding));
    auto launched = launcher_.launch();
    if (!launched)
      return make_error(launched.error());
    child = std::move(launched).value();
  }

  // On failure the handle is dropped: the recorder's input closes and it ends by itself.
  if (Status written = child->write_stdin(protocol::start_command(output_path) + "\n"); !written) {
    return make_error(written.error());
  }

  std::string line;
  const ReplyWait waited = wait_for_reply(*child, start_reply_timeout_, ending_.get_token(), line);
  auto reply = reply_or_error(waited, std::move(line), {.timed_out = "recorder start timeout"});
  if (!reply)
    return make_error(reply.error());
  if (!protocol::is_ok_reply(*reply)) {
    child->kill();
    return make_error("recorder failed: " + *reply);
  }

  child->stop_listening();
  state_.child = std::move(child);
  {
    std::lock_guard output_lock(state_.output_mutex);
    state_.output_path = output_path;
  }
  return Json(output_path);
}

void RecorderControl::shut_down() {
  std::lock_guard launch_lock(launch_mutex_);
  ending_.request_stop();
}

Reply RecorderControl::levels() {
  // Never waits behind a start (up to kStartReplyWithin) or a stop: the page asks four times a
  // second.
  std::unique_lock child_lock(state_.child_mutex, std::try_to_lock);
  if (!child_lock.owns_lock() || !state_.child)
    return no_recording_levels();
  ChildProcess& child = *state_.child;
  child.start_listening();
  std::string line;
  ReplyWait waited = ReplyWait::kNoOutput;  // also when "levels" could not be written
  if (Status written = child.write_stdin(std::string(protocol::kLevels) + "\n"); written)
    waited = wait_for_reply(child, levels_timeout_, ending_.get_token(), line);
  // Whatever the recorder says later (a late reply) is dropped.
  child.stop_listening();
  auto reply = reply_or_error(
      waited, std::move(line),
      {.timed_out = "recorder levels timeout", .no_output = "recorder did not answer levels"});
  if (!reply)
    return make_error(reply.error());
  return parse_levels_reply(*reply);
}

Reply RecorderControl::stop() {
  std::lock_guard child_lock(state_.child_mutex);
  std::unique_ptr<ChildProcess> child = std::move(state_.child);
  if (!child)
    return make_error("no recording in progress");

  if (Status written = child->write_stdin(std::string(protocol::kStop) + "\n"); !written) {
    return make_error(written.error());
  }

  // The recorder finishes its file and exits; it gets the grace period to do so and is
  // killed after it, whether or not it has ended. Returning as soon as it has ended gives
  // the same outcome without making the user wait out the whole grace period. When the
  // program ends meanwhile, the recorder is left to finish: its input closes with us.
  const bool ended =
      child->wait_for_exit(std::chrono::steady_clock::now() + stop_grace_, ending_.get_token());
  if (ended || !ending_.stop_requested())
    child->kill();

  std::optional<std::string> path;
  {
    std::lock_guard output_lock(state_.output_mutex);
    path = std::exchange(state_.output_path, std::nullopt);
  }
  return Json(path.value_or(""));
}

}  // namespace vantiro::desktop

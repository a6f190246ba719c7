#pragma once
// Helpers for tests that run programs: a private temporary folder, a shell command's
// output, and ffprobe's view of a recording.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace vantiro::recorder::testing {

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/vantiro-recorder-test.XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Runs `command` through sh; returns its standard output (standard error joined when
// `with_stderr`) and its exit status.
struct CommandResult {
  std::string output;
  int status = -1;
};
inline CommandResult run_command(const std::string& command, bool with_stderr = false) {
  CommandResult result;
  FILE* pipe = ::popen((command + (with_stderr ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
  if (pipe == nullptr)
    return result;
  std::array<char, 4096> chunk{};
  std::size_t n = 0;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
    result.output.append(chunk.data(), n);
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline std::string shell_quoted(const std::string& path) {
  return "'" + path + "'";
}

// ffprobe's streams of a file, as JSON.
inline nlohmann::json probe_streams(const std::string& path) {
  const CommandResult probed =
      run_command("ffprobe -v error -show_streams -of json " + shell_quoted(path));
  if (probed.status != 0)
    return nlohmann::json::array();
  return nlohmann::json::parse(probed.output, nullptr, false)
      .value("streams", nlohmann::json::array());
}

inline double number(const nlohmann::json& value) {
  return value.is_string() ? std::stod(value.get<std::string>()) : value.get<double>();
}

// What decoding the whole file reports: empty when it decodes without a single error.
// Frames keep the file's own times (its time base, passed through unchanged), so a
// video frame that shares its time with the one before or goes back in time is
// reported. Left to itself the command line would re-time the frames onto a constant
// rate it guesses from the first packets; a screen recording's rate varies (15 a second
// while the screen changes, fewer when the machine is busy or the screen still), and
// two frames 1/15 s apart would then land on one tick of that guessed rate and be
// reported as a fault of the file.
inline std::string decode_errors(const std::string& path) {
  const CommandResult decoded =
      run_command("ffmpeg -nostdin -v error -i " + shell_quoted(path) +
                      " -fps_mode passthrough -enc_time_base -1 -f null -",
                  true);
  if (decoded.status != 0 && decoded.output.empty())
    return "ffmpeg failed";
  return decoded.output;
}

// Mean volume of one audio stream in dB (-91 for digital silence).
inline double mean_volume_db(const std::string& path, int stream) {
  const CommandResult measured =
      run_command("ffmpeg -nostdin -i " + shell_quoted(path) + " -map 0:" + std::to_string(stream) +
                  " -af volumedetect -f null - 2>&1 | sed -n 's/.*mean_volume: \\(.*\\) dB/\\1/p'");
  return measured.output.empty() ? -200.0 : std::stod(measured.output);
}

}  // namespace vantiro::recorder::testing

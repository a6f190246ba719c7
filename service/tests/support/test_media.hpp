#pragma once
// Test recordings, made with the ffmpeg command line (tiny: 640x360, 10 fps).
#include <filesystem>
#include <string>

namespace vantiro::service::testing {

// Five distinct slides of two seconds each, then the first slide again, with a pointer
// moving all the time: 12 s in all. `fragmented`: written as the recorder writes, in
// one-second fragments that stay readable when the file is cut off.
void make_slides_video(const std::filesystem::path& file, bool fragmented = false);
// `minutes` of a small (160x90) still screen at 5 fps: long enough for its generation to
// be still running when a test stops the service.
void make_long_video(const std::filesystem::path& file, int minutes);
// Three seconds of a tone, no pictures.
void make_audio_only(const std::filesystem::path& file);

// Reads and writes whole files.
std::string read_bytes(const std::filesystem::path& file);
void write_bytes(const std::filesystem::path& file, const std::string& bytes);

}  // namespace vantiro::service::testing

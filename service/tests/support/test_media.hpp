#pragma once
// Test recordings, made with the ffmpeg command line (tiny: 640x360, 10 fps).
#include <filesystem>
#include <string>
#include <vector>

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

// A 960x540 PNG of a slide drawn by ffmpeg (DejaVu fonts): a window bar with a clock, a
// bold title, one line per bullet (with a "•"), a page number in the corner. Lines are
// drawn as given, so a long bullet can be passed as two lines ("\t" before a continued
// line indents it to the text).
std::string make_text_picture(const std::filesystem::path& folder, const std::string& title,
                              const std::vector<std::string>& lines);

// A 1280x720 meeting app's window around a slide picture (drawn 832x468 at (24,78)): a
// title bar, "<presenter> is presenting", a tile with each name, a toolbar with a clock.
void make_window_picture(const std::filesystem::path& slide, const std::string& presenter,
                         const std::vector<std::string>& names, const std::filesystem::path& file);

// A video (H.264, 10 fps) showing each picture file for `seconds` in turn.
void make_picture_video(const std::vector<std::filesystem::path>& pictures, double seconds,
                        const std::filesystem::path& file);

// Reads and writes whole files.
std::string read_bytes(const std::filesystem::path& file);
void write_bytes(const std::filesystem::path& file, const std::string& bytes);

}  // namespace vantiro::service::testing

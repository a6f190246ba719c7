#pragma once
// Reads a recording with FFmpeg's libraries and finds its distinct screens.
// Stateless; any thread (each call has its own decoder). CPU-heavy: callers limit how many
// run at once.
#include <filesystem>
#include <string>
#include <vector>

#include "deck/pptx_writer.hpp"
#include "deck/slide_detector.hpp"
#include "vantiro/result.hpp"

namespace vantiro::service {

struct FoundScreen {
  std::vector<TimeSpan> shown;
  DeckPicture picture;
};

struct RecordingScan {
  bool has_video = false;
  double duration_s = 0;
  std::vector<FoundScreen> screens;  // in order of first showing
};

// Fails (with a text for the uploader) when the file is not a recording FFmpeg can read:
// not a media container, an image, or cut off before its index. An audio-only recording
// is fine and yields no screens.
Result<RecordingScan> scan_recording(const std::filesystem::path& file);

}  // namespace vantiro::service

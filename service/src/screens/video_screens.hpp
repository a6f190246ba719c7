#pragma once
// Reads a recording with FFmpeg's libraries and finds its distinct screens.
// Stateless; any thread (each call has its own decoder). CPU-heavy: callers limit how many
// run at once.
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include <optional>

#include "screens/deck_picture.hpp"
#include "screens/shared_area.hpp"
#include "screens/slide_detector.hpp"
#include "vantiro/result.hpp"

namespace vantiro::service {

struct FoundScreen {
  std::vector<TimeSpan> shown;
  DeckPicture picture;
};

struct RecordingScan {
  bool has_video = false;
  double duration_s = 0;
  // In order of first showing: the screens shown longest, at most the number of pictures
  // asked for (the others are counted in `distinct_screens` only).
  std::vector<FoundScreen> screens;
  size_t distinct_screens = 0;
  // Where a meeting app's window showed the shared screen; the pictures are then that
  // part alone. Empty when the screens were shared full size.
  std::optional<AreaShare> shared_area = std::nullopt;
};

// Fails (with a text for the uploader) when the file is not a recording FFmpeg can read:
// not a media container, an image, or cut off before its index. An audio-only recording
// is fine and yields no screens. Keeps a picture only for the `max_pictures` screens shown
// longest so far, so that memory stays bounded by what a deck can use however many screens
// a recording shows. A recording of a meeting app's window keeps the shared screen of
// each picture, without the window around it. Gives up with an error soon after `stop`
// is requested.
Result<RecordingScan> scan_recording(const std::filesystem::path& file, size_t max_pictures,
                                     std::stop_token stop = {});

}  // namespace vantiro::service

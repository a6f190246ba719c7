#pragma once
// Places blocks of audio on a track's sample time line by their clock time. Sound servers
// deliver the first blocks late and with gaps, and the microphone's blocks are stamped when
// their conversion ends: counting samples from zero would drift from the picture, and
// trusting every stamp would crackle. Blocks within the tolerance of where the previous
// one ended join up; a gap beyond it is filled with silence, an overlap beyond it is cut.
#include <cstdint>
#include <optional>

#include "media.hpp"

namespace vantiro::recorder {

struct AudioPlacement {
  std::int64_t silence_frames = 0;  // zeros to write before the block
  std::uint32_t skip_frames = 0;    // frames to cut from the block's start
  std::int64_t start_frame = 0;     // track position of the block's first kept frame
};

class AudioTimeline {
 public:
  AudioTimeline(int sample_rate_hz, MediaTime tolerance);

  // `offset` is the block's presentation time minus the movie's start. Frames before the
  // start of the movie are cut. Returns where the block's kept frames go.
  AudioPlacement place(MediaTime offset, std::uint32_t frames);

  // Silence up to `offset` (movie time) when the track ends more than `min_gap` before
  // it; a track with nothing placed yet starts at the movie's start. A source that
  // delivers nothing still leaves its track on the time line this way. Returns the
  // silence to write and where it begins.
  AudioPlacement pad_to(MediaTime offset, MediaTime min_gap);

  // Track position after the last placed frame; absent before the first kept frame.
  std::optional<std::int64_t> end_frame() const { return next_; }

 private:
  std::int64_t to_frames(MediaTime time) const;

  int sample_rate_hz_;
  std::int64_t tolerance_frames_;
  std::optional<std::int64_t> next_;
};

}  // namespace vantiro::recorder

#pragma once
// How loud each audio track is while it records: the RMS level of the last few hundred
// milliseconds of samples written to the track, in dBFS, and how long the track has been
// silent. The desktop asks for these with the "levels" line to warn about a recording
// whose system sound or microphone is not being captured.
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "media.hpp"
#include "vantiro/recorder_protocol.hpp"

namespace vantiro::recorder {

// Below this a track counts as silent; the level is part of what "levels" reports.
using recorder_protocol::kSilenceDbfs;
// The lowest level reported; digital silence has no finite level of its own.
inline constexpr double kFloorDbfs = -120.0;
// The span a level is measured over.
inline constexpr MediaTime kLevelWindow = 400 * kNanosPerSecond / 1000;

// The RMS of `sum_of_squares` over `samples` float samples (full scale 1.0) in dBFS, never
// below kFloorDbfs. No samples give the floor.
double rms_dbfs(double sum_of_squares, std::uint64_t samples);

// The sum of squares of every valid sample of `block`, planar or interleaved.
double sum_of_squares(const AudioBuffer& block);

// One track's level and silence, as the "levels" reply carries them.
using recorder_protocol::TrackLevel;

// One track's meter. Blocks come from the capture threads, readings from the command loop.
class LevelMeter {
 public:
  // The recording starts at `start`: from then on the track is silent until sound comes.
  void begin(MediaTime start);
  // Any thread. One block written to the track, its first frame at `first_frame_time`.
  void add(const AudioBuffer& block, MediaTime first_frame_time);
  // Any thread. The level over the window that ends at `now` (the floor when no block
  // fell into it after earlier ones: a source that stopped leaves silence in the file)
  // and the whole seconds since the last block at or above kSilenceDbfs.
  TrackLevel read(MediaTime now) const;

 private:
  struct Block {
    MediaTime end = 0;
    double sum_of_squares = 0;
    std::uint64_t samples = 0;
  };

  mutable std::mutex mutex_;  // guards everything below
  std::optional<MediaTime> start_;
  bool had_data_ = false;
  MediaTime last_sound_ = 0;
  std::deque<Block> window_;
};

// The reply to "levels".
using recorder_protocol::format_levels_reply;

}  // namespace vantiro::recorder

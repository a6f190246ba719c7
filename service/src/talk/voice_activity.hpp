#pragma once
// Where speech is in a 16 kHz mono track: frames of 20 ms whose energy passes an
// adaptive threshold (the track's noise floor + 10 dB, but at least its peak - 35 dB),
// joined across short pauses, padded, and cut into pieces of at most `max_segment_s`.
// Pure functions; any thread.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vantiro::service::talk {

inline constexpr int kSpeechRate = 16000;

struct SpeechSegment {
  size_t begin = 0;  // first sample
  size_t end = 0;    // one past the last sample
};

struct VoiceActivityOptions {
  double min_pause_s = 0.5;    // shorter pauses stay inside a segment
  double min_speech_s = 0.25;  // shorter bursts are noise
  double padding_s = 0.15;     // kept around each segment
  double max_segment_s = 20;   // longer segments are cut at their quietest frame
};

std::vector<SpeechSegment> find_speech(std::span<const int16_t> samples,
                                       const VoiceActivityOptions& options = {});

}  // namespace vantiro::service::talk

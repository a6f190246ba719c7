#pragma once
// For a recording with sound only: the talk split into topic segments, at a long pause
// or where the words of the next stretch stop sharing the words of the last one, each
// titled by its key phrase. Segments are kept at least `min_segment_s` long (shorter ones
// merge into a neighbour) and at most `max_segments` (the least distinct splits go).
// Pure functions; any thread.
#include <cstddef>
#include <string>
#include <vector>

#include "talk/talk.hpp"

namespace vantiro::service::talk {

struct TopicOptions {
  size_t max_segments = 8;
  double long_pause_s = 8;
  double min_segment_s = 30;
};

struct TopicSegment {
  double start_s = 0;
  double end_s = 0;
  std::string title;  // key phrase, capitalised ("Budget review"), or "Part 2" if none
};

std::vector<TopicSegment> split_topics(const Transcript& transcript,
                                       const TopicOptions& options = {});

}  // namespace vantiro::service::talk

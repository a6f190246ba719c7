#pragma once
// The few sentences that carry a meeting (extractive): utterances scored by how many of
// the meeting's frequent content words they hold, with extra weight for words of the
// title and the focus areas; quotable utterances only (see confidence.hpp), too short or
// near-duplicate sentences skipped. Answered in the order they were said.
// Pure functions; any thread.
#include <cstddef>
#include <string>
#include <vector>

#include "talk/talk.hpp"

namespace vantiro::service::talk {

struct KeyPointWeights {
  std::string title;
  std::vector<std::string> focus_areas;
};

struct KeyPoint {
  std::string text;  // a sentence, first letter capitalised, ending with a full stop
  double at_s = 0;
  Side side = Side::kOthers;
};

std::vector<KeyPoint> key_points(const Transcript& transcript, const KeyPointWeights& weights,
                                 size_t max_points);

}  // namespace vantiro::service::talk

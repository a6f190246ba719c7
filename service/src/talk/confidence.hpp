#pragma once
// When recognised text is sure enough to be quoted in a deck. Below the cut, an
// utterance still counts for talk time and key terms but is never shown as a sentence.
// Pure functions; any thread.
#include "talk/talk.hpp"

namespace vantiro::service::talk {

// Mean word confidence at which an utterance is quoted.
inline constexpr double kQuotableConfidence = 0.45;
// A single word at least this sure counts as heard (key terms, status cues).
inline constexpr double kHeardWordConfidence = 0.3;

bool quotable(const Utterance& utterance);

}  // namespace vantiro::service::talk

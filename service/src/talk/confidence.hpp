#pragma once
// When recognised text is sure enough to be quoted in a deck. Below the cut, an
// utterance still counts for talk time and key terms but is never shown as a sentence.
// Pure functions; any thread.
#include <set>
#include <string>

#include "talk/talk.hpp"
#include "talk/transcribe.hpp"

namespace vantiro::service::talk {

// Mean word confidence at which an utterance is quoted.
inline constexpr double kQuotableConfidence = 0.45;
// A single word at least this sure counts as heard (key terms, status cues).
inline constexpr double kHeardWordConfidence = 0.3;

bool quotable(const Utterance& utterance);

// The words of the meeting's own text (hints and screens), as spoken words.
using MeetingWords = std::set<std::string>;
MeetingWords meeting_words(const Vocabulary& words);

// What tells a sentence heard right from one heard wrong.
struct TrustSignals {
  double mean_confidence = 0;
  double least_confidence = 0;
  double unsure_share = 0;  // share of words under kHeardWordConfidence
  double known_share = 0;   // share of content words found in the meeting's own words
};
TrustSignals trust_signals(const Utterance& utterance, const MeetingWords& known);

// Whether a sentence may be shown on a slide as it was heard: its words heard surely on
// average and none of them doubtful. Measured on the content benchmark's tuning meetings
// (bench/content: vantiro-bench-talk with VANTIRO_BENCH_FEATURES), one sentence in six
// heard word for word: no share of words found in the meeting's own words told right from
// wrong (wrong sentences of known words only were as common as right ones of new words),
// and a mean confidence of 0.85 still let through one wrong sentence per right one; these
// cuts let through three right sentences and no wrong one.
inline constexpr double kShownMeanConfidence = 0.92;
inline constexpr double kShownLeastConfidence = 0.5;
bool sure_enough_to_show(const Utterance& utterance, const MeetingWords& known);

}  // namespace vantiro::service::talk

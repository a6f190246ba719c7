#pragma once
// When recognised text is sure enough to be quoted in a deck. Below the cut, an
// utterance still counts for talk time and key terms but is never shown as a sentence.
// Pure functions; any thread.
#include <set>
#include <string>
#include <vector>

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
// The same signals over some of the utterance's words only (indexes into its words; those
// out of range are ignored): the part of a sentence a slide repeats.
TrustSignals trust_signals(const Utterance& utterance, const std::vector<size_t>& word_indexes,
                           const MeetingWords& known);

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

// Whether an action item may be shown as it was heard. Only the words its line repeats
// count (the action, the deadline, the word naming the owner; ActionItem::shown_words):
// the rest of the sentence, cue words and fillers, never reaches the slide, and a sentence
// whose every word must be sure loses most items to one doubtful "I'll" or "um". Measured
// on the content benchmark's tuning meetings (vantiro-bench-talk's "item" rows): right
// lines had a mean of 0.81 and more over their words, wrong ones up to 0.74 (and one at
// 0.90 whose line ended on "she", a word no commitment ends on). Without word timings (the
// words do not match the text) the whole sentence must be sure enough to show.
inline constexpr double kItemMeanConfidence = 0.8;
inline constexpr double kItemLeastConfidence = 0.2;
bool item_heard_surely(const Utterance& utterance, const ActionItem& item,
                       const MeetingWords& known);

}  // namespace vantiro::service::talk

#pragma once
// What was said in a recording, and what a deck takes from it. The two sides of a
// recording are its audio tracks: the microphone is "You", the system sound "Others".
// Plain records and pure functions; any thread.
#include <string>
#include <vector>

namespace vantiro::service::talk {

enum class Side { kYou, kOthers };

struct SpokenWord {
  std::string text;
  double start_s = 0;
  double end_s = 0;
  double confidence = 0;  // 0..1; words below the recogniser's cut are kept but marked low
};

// One stretch of speech between pauses on one side.
struct Utterance {
  Side side = Side::kOthers;
  double start_s = 0;
  double end_s = 0;
  std::vector<SpokenWord> words;
  std::string text;       // the words joined, lower-case as recognised
  double confidence = 0;  // mean word confidence
  // Judged too unsure to be shown as said, beyond its confidence (sure_enough_to_show in
  // confidence.hpp, which knows the meeting's own words); quotable() answers no then.
  bool unsure = false;
};

// Every utterance of both sides, ordered by start time.
struct Transcript {
  std::vector<Utterance> utterances;
};

struct ActionItem {
  std::string text;   // the item as it reads on the slide
  std::string owner;  // "You", a participant's name, or empty
  std::string due;    // "by Friday", "next week", or empty
  double at_s = 0;    // when it was said
  Side side = Side::kOthers;
  // The utterance's words (indexes into Utterance::words) that the line repeats: the
  // action's words, the deadline's, and the word that names the owner ("maria", "i'll").
  // Empty when the utterance's words do not match its text (written text, no timings).
  std::vector<size_t> shown_words;
};

enum class ItemStatus { kCompleted, kInProgress, kNotStarted };

}  // namespace vantiro::service::talk

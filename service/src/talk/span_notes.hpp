#pragma once
// Speaker notes for a time span (while one screen was shown): what was said, one line per
// utterance marked by side ("You: ..." / "Others: ..."), consecutive utterances of one
// side joined; an utterance too uncertain to quote is replaced by the key terms heard
// ("Others discussed: budget, roadmap"). Then who talked how long.
// An utterance belongs to the span holding its midpoint.
// Pure functions; any thread.
#include <string>
#include <vector>

#include "talk/talk.hpp"

namespace vantiro::service::talk {

struct SpanNotes {
  std::vector<std::string> lines;  // what was said, in order
  double you_s = 0;                // speaking time inside the span
  double others_s = 0;
  std::string talk_time;  // "Talk time: You 0:42, Others 1:10." or empty
};

SpanNotes notes_for_span(const Transcript& transcript, double start_s, double end_s);

// The most telling content words of the utterances in a span (frequent, not stop words,
// heard with some confidence), most telling first.
std::vector<std::string> key_terms(const Transcript& transcript, double start_s, double end_s,
                                   size_t max_terms);

}  // namespace vantiro::service::talk

/*
 * Selects the utterances that belong to a time span and condenses them into note lines, speaking
 * times and ranked terms. One pass over the transcript adds up the time per side and groups
 * neighbouring utterances into runs; a second pass writes the runs out, quoting them or passing
 * them to the same term ranking that serves key_terms. The groups hold pointers into the caller's
 * transcript, so it must stay unchanged during a call.
 */
#include "talk/span_notes.hpp"

#include <algorithm>
#include <map>

#include "talk/confidence.hpp"
#include "talk/text_tools.hpp"
#include "util/clock_text.hpp"

namespace vantiro::service::talk {
namespace {

// How many key terms stand for an utterance too uncertain to quote.
constexpr size_t kTermsPerUnsureLine = 4;

// The end is exclusive, so adjoining spans never share an utterance: a midpoint of 60 falls in 60
// to 120, not in 0 to 60.
bool inside(const Utterance& u, double start_s, double end_s) {
  double middle = (u.start_s + u.end_s) / 2;
  return middle >= start_s && middle < end_s;
}

const char* side_name(Side side) {
  return side == Side::kYou ? "You" : "Others";
}

std::vector<std::string> terms_of(const std::vector<const Utterance*>& utterances,
                                  size_t max_terms) {
  struct Tally {
    double count = 0;
    size_t first = 0;
    std::map<std::string, int> forms;
  };
  std::map<std::string, Tally> tallies;
  size_t order = 0;
  for (const Utterance* u : utterances) {
    for (const auto& w : u->words) {
      ++order;
      auto words = words_of(w.text);
      // Skips text that splits into several words or none, and words heard with too little
      // confidence.
      if (words.size() != 1 || w.confidence < kHeardWordConfidence)
        continue;
      const std::string& word = words[0];
      if (word.size() < 4 || is_stop_word(word))
        continue;
      // Tallied by stem, so that inflected forms of a word add up to one term.
      auto& t = tallies[stem(word)];
      if (t.count == 0)
        t.first = order;
      // Frequency outweighs certainty: two hearings at 0.9 score 2.8, one at 1.0 scores 1.5.
      t.count += 0.5 + w.confidence;
      t.forms[word] += 1;
    }
  }
  std::vector<std::pair<std::string, const Tally*>> ranked;
  for (const auto& [s, t] : tallies) {
    // The form heard most often stands for the stem; on a tie, the alphabetically first, since the
    // map is sorted.
    auto form = std::max_element(t.forms.begin(), t.forms.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
    ranked.push_back({form->first, &t});
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    // Equal scores go by which term was heard first.
    if (a.second->count != b.second->count)
      return a.second->count > b.second->count;
    return a.second->first < b.second->first;
  });
  std::vector<std::string> out;
  for (size_t i = 0; i < ranked.size() && i < max_terms; ++i)
    out.push_back(ranked[i].first);
  return out;
}

std::string joined_terms(const std::vector<std::string>& terms) {
  std::string out;
  for (const auto& t : terms)
    out += (out.empty() ? "" : ", ") + t;
  return out;
}

}  // namespace

SpanNotes notes_for_span(const Transcript& transcript, double start_s, double end_s) {
  SpanNotes notes;
  // Runs of one side and one kind (quoted or summarised by terms) become one line.
  struct Run {
    Side side;
    bool quoted;
    std::vector<const Utterance*> utterances;
  };
  std::vector<Run> runs;
  for (const auto& u : transcript.utterances) {
    if (!inside(u, start_s, end_s))
      continue;
    // Only the part inside the span counts: an utterance from 50 to 62 adds 10 s to a span ending
    // at 60.
    double spoken = std::max(0.0, std::min(u.end_s, end_s) - std::max(u.start_s, start_s));
    (u.side == Side::kYou ? notes.you_s : notes.others_s) += spoken;
    bool quoted = quotable(u);
    if (runs.empty() || runs.back().side != u.side || runs.back().quoted != quoted)
      runs.push_back({u.side, quoted, {}});
    runs.back().utterances.push_back(&u);
  }
  for (const auto& run : runs) {
    if (run.quoted) {
      std::string text;
      for (const Utterance* u : run.utterances)
        text += (text.empty() ? "" : ". ") + readable(u->text);
      notes.lines.push_back(std::string(side_name(run.side)) + ": " + text + ".");
    } else {
      auto terms = terms_of(run.utterances, kTermsPerUnsureLine);
      // A run without usable terms gets no line, though its time has been counted.
      if (!terms.empty())
        notes.lines.push_back(std::string(side_name(run.side)) +
                              " discussed: " + joined_terms(terms) + ".");
    }
  }
  if (notes.you_s > 0 || notes.others_s > 0)
    notes.talk_time = "Talk time: You " + clock_text(notes.you_s) + ", Others " +
                      clock_text(notes.others_s) + ".";
  return notes;
}

std::vector<std::string> key_terms(const Transcript& transcript, double start_s, double end_s,
                                   size_t max_terms) {
  std::vector<const Utterance*> in_span;
  for (const auto& u : transcript.utterances)
    if (inside(u, start_s, end_s))
      in_span.push_back(&u);
  return terms_of(in_span, max_terms);
}

}  // namespace vantiro::service::talk

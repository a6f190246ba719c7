/*
 * Decides from the recogniser's word confidences whether an utterance, or an action item taken
 * from it, may be shown. The utterance's words are reduced to a few shares and means, and the
 * decision functions compare the mean and the lowest confidence with the cuts in the header. The
 * words of the meeting's own text affect only known_share, which no decision here reads.
 * Everything is computed from the arguments and constant tables.
 */
#include "talk/confidence.hpp"

#include <algorithm>

#include "talk/spoken_text.hpp"
#include "talk/text_tools.hpp"

namespace vantiro::service::talk {
namespace {

// Words after which no sentence ends: an article, a preposition, a conjunction, a subject
// pronoun or an auxiliary. A line that ends on one was cut short or misheard ("update the
// capacity she" for "sheet").
// (A particle may end one, "log in", "back up"; an object pronoun too, "send it".)
const std::set<std::string> kNoLastWord = {
    "a",   "an",  "the",  "to",  "of",  "for",  "with", "at",   "from", "by",    "into",
    "and", "or",  "but",  "if",  "i",   "he",   "she",  "we",   "they", "will",  "is",
    "are", "was", "were", "can", "has", "have", "my",   "your", "our",  "their", "than"};

// A line without words counts as unfinished too, so an item with empty text is refused.
bool ends_unfinished(const std::string& line) {
  auto words = words_of(line);
  return words.empty() || kNoLastWord.count(words.back()) > 0;
}

}  // namespace

bool quotable(const Utterance& utterance) {
  return !utterance.words.empty() && !utterance.unsure &&
         utterance.confidence >= kQuotableConfidence;
}

MeetingWords meeting_words(const Vocabulary& words) {
  MeetingWords out;
  auto add = [&](const std::string& text) {
    for (auto& w : spoken_words(text))
      out.insert(std::move(w));
  };
  add(words.title);
  for (const auto& list : {words.agenda, words.focus_areas, words.participants,
                           words.previous_items, words.screen_text})
    for (const auto& line : list)
      add(line);
  return out;
}

TrustSignals trust_signals(const Utterance& utterance, const MeetingWords& known) {
  std::vector<size_t> all(utterance.words.size());
  for (size_t i = 0; i < all.size(); ++i)
    all[i] = i;
  return trust_signals(utterance, all, known);
}

// Out-of-range indexes are dropped, and an index given twice counts twice. With no word left all
// signals stay 0, which fails both cuts of the callers. Confidences of 0.9, 0.8 and 0.1 give a
// mean of 0.6, a least of 0.1 and an unsure share of 1/3.
TrustSignals trust_signals(const Utterance& utterance, const std::vector<size_t>& word_indexes,
                           const MeetingWords& known) {
  TrustSignals s;
  std::vector<const SpokenWord*> words;
  for (size_t i : word_indexes)
    if (i < utterance.words.size())
      words.push_back(&utterance.words[i]);
  if (words.empty())
    return s;
  s.least_confidence = 1;
  size_t unsure = 0, content = 0, found = 0;
  double sum = 0;
  for (const SpokenWord* word : words) {
    const SpokenWord& w = *word;
    sum += w.confidence;
    s.least_confidence = std::min(s.least_confidence, w.confidence);
    unsure += w.confidence < kHeardWordConfidence ? 1 : 0;
    // Short words and stop words are left out of known_share only; they still count in the mean,
    // the least and the unsure share.
    if (w.text.size() >= 3 && !is_stop_word(w.text)) {
      ++content;
      found += known.count(w.text);
    }
  }
  const double n = static_cast<double>(words.size());
  s.mean_confidence = sum / n;
  s.unsure_share = static_cast<double>(unsure) / n;
  // A sentence without content words gets 0 here instead of a division by zero.
  s.known_share = content == 0 ? 0 : static_cast<double>(found) / static_cast<double>(content);
  return s;
}

bool sure_enough_to_show(const Utterance& utterance, const MeetingWords& known) {
  if (!quotable(utterance))
    return false;
  TrustSignals s = trust_signals(utterance, known);
  // Both cuts are needed: nine words at 0.98 and one at 0.45 have a mean of 0.927, which passes,
  // but the one doubtful word fails the second cut.
  return s.mean_confidence >= kShownMeanConfidence && s.least_confidence >= kShownLeastConfidence;
}

}  // namespace vantiro::service::talk

namespace vantiro::service::talk {

bool item_heard_surely(const Utterance& utterance, const ActionItem& item,
                       const MeetingWords& known) {
  if (utterance.words.empty() || ends_unfinished(item.text))
    return false;
  if (item.shown_words.empty())
    return quotable(utterance);
  // Doubtful words outside the shown ones do not matter here. Shown words at 0.95, 0.9 and 0.6
  // pass with a mean of about 0.82, even if another word of the sentence was heard at 0.1.
  TrustSignals s = trust_signals(utterance, item.shown_words, known);
  return s.mean_confidence >= kItemMeanConfidence && s.least_confidence >= kItemLeastConfidence;
}

}  // namespace vantiro::service::talk

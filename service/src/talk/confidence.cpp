#include "talk/confidence.hpp"

#include <algorithm>

#include "talk/spoken_text.hpp"
#include "talk/text_tools.hpp"

namespace vantiro::service::talk {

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
  TrustSignals s;
  if (utterance.words.empty())
    return s;
  s.least_confidence = 1;
  size_t unsure = 0, content = 0, found = 0;
  double sum = 0;
  for (const auto& w : utterance.words) {
    sum += w.confidence;
    s.least_confidence = std::min(s.least_confidence, w.confidence);
    unsure += w.confidence < kHeardWordConfidence ? 1 : 0;
    if (w.text.size() >= 3 && !is_stop_word(w.text)) {
      ++content;
      found += known.count(w.text);
    }
  }
  const double n = static_cast<double>(utterance.words.size());
  s.mean_confidence = sum / n;
  s.unsure_share = static_cast<double>(unsure) / n;
  s.known_share = content == 0 ? 0 : static_cast<double>(found) / static_cast<double>(content);
  return s;
}

bool sure_enough_to_show(const Utterance& utterance, const MeetingWords& known) {
  if (!quotable(utterance))
    return false;
  TrustSignals s = trust_signals(utterance, known);
  return s.mean_confidence >= kShownMeanConfidence && s.least_confidence >= kShownLeastConfidence;
}

}  // namespace vantiro::service::talk

#include "talk/topic_segments.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "talk/confidence.hpp"
#include "talk/span_notes.hpp"
#include "talk/text_tools.hpp"

namespace vantiro::service::talk {
namespace {

// Words compared on each side of a possible split: about a minute of talk.
constexpr double kWindow_s = 60;
// Below this likeness the two sides speak of different things.
constexpr double kShiftLikeness = 0.12;

using Bag = std::map<std::string, double>;

Bag bag_of(const std::vector<const Utterance*>& list, double from_s, double to_s) {
  Bag bag;
  for (const Utterance* u : list) {
    if (u->end_s <= from_s || u->start_s >= to_s)
      continue;
    for (const auto& w : u->words)
      if (w.confidence >= kHeardWordConfidence)
        for (const auto& s : content_stems(w.text))
          bag[s] += 1;
  }
  return bag;
}

double likeness(const Bag& a, const Bag& b) {
  double dot = 0, na = 0, nb = 0;
  for (const auto& [k, v] : a) {
    na += v * v;
    if (auto it = b.find(k); it != b.end())
      dot += v * it->second;
  }
  for (const auto& [k, v] : b)
    nb += v * v;
  return na > 0 && nb > 0 ? dot / std::sqrt(na * nb) : 0;
}

// The key phrase of a stretch: its most frequent pair of adjacent content words said at
// least twice, else its two key terms.
std::string title_of(const Transcript& transcript, double start_s, double end_s) {
  std::map<std::string, int> pairs;
  std::map<std::string, size_t> first;
  size_t order = 0;
  for (const auto& u : transcript.utterances) {
    double middle = (u.start_s + u.end_s) / 2;
    if (middle < start_s || middle >= end_s)
      continue;
    for (size_t i = 0; i + 1 < u.words.size(); ++i) {
      const auto& a = u.words[i];
      const auto& b = u.words[i + 1];
      if (a.confidence < kHeardWordConfidence || b.confidence < kHeardWordConfidence)
        continue;
      if (a.text.size() < 3 || b.text.size() < 3 || is_stop_word(a.text) || is_stop_word(b.text))
        continue;
      std::string pair = a.text + " " + b.text;
      if (!first.count(pair))
        first[pair] = order++;
      pairs[pair] += 1;
    }
  }
  std::string best;
  for (const auto& [pair, count] : pairs)
    if (count >= 2 && (best.empty() || count > pairs[best] ||
                       (count == pairs[best] && first[pair] < first[best])))
      best = pair;
  if (best.empty()) {
    auto terms = key_terms(transcript, start_s, end_s, 2);
    for (const auto& t : terms)
      best += (best.empty() ? "" : " and ") + t;
  }
  if (!best.empty())
    best[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(best[0])));
  return best;
}

}  // namespace

std::vector<TopicSegment> split_topics(const Transcript& transcript, const TopicOptions& options) {
  std::vector<const Utterance*> list;
  for (const auto& u : transcript.utterances)
    list.push_back(&u);
  if (list.empty())
    return {};
  std::sort(list.begin(), list.end(),
            [](const Utterance* a, const Utterance* b) { return a->start_s < b->start_s; });
  const double begin_s = list.front()->start_s;
  double end_s = 0;
  for (const Utterance* u : list)
    end_s = std::max(end_s, u->end_s);

  // Candidate splits between utterances, with how alike the talk on either side is; a
  // long pause counts as a split at any likeness.
  struct Split {
    double at_s;
    double likeness;
  };
  std::vector<Split> splits;
  double reach = list.front()->end_s;
  for (size_t i = 1; i < list.size(); ++i) {
    double gap_start = reach;
    double at = list[i]->start_s;
    reach = std::max(reach, list[i]->end_s);
    if (at <= gap_start)
      continue;  // overlapping talk is never a split
    double like = likeness(bag_of(list, at - kWindow_s, at), bag_of(list, at, at + kWindow_s));
    if (at - gap_start >= options.long_pause_s)
      like = -1;
    splits.push_back({at, like});
  }
  // Topic shifts: likeness low and lower than at the neighbouring candidates.
  std::vector<Split> kept;
  for (size_t i = 0; i < splits.size(); ++i) {
    const auto& s = splits[i];
    bool lowest = (i == 0 || s.likeness <= splits[i - 1].likeness) &&
                  (i + 1 == splits.size() || s.likeness <= splits[i + 1].likeness);
    if (s.likeness < 0 || (s.likeness < kShiftLikeness && lowest))
      kept.push_back(s);
  }
  // Too-short segments merge: drop the most alike split next to any of them, repeatedly;
  // then the most alike splits go until the count fits.
  auto bounds = [&](const std::vector<Split>& cuts) {
    std::vector<double> b{begin_s};
    for (const auto& c : cuts)
      b.push_back(c.at_s);
    b.push_back(end_s);
    return b;
  };
  while (!kept.empty()) {
    auto b = bounds(kept);
    std::optional<size_t> drop;
    for (size_t seg = 0; seg + 1 < b.size(); ++seg) {
      if (b[seg + 1] - b[seg] >= options.min_segment_s)
        continue;
      // The segment's left cut is kept[seg - 1], its right cut kept[seg].
      size_t candidate = seg == 0 ? 0
                         : seg == kept.size()
                             ? seg - 1
                             : (kept[seg - 1].likeness > kept[seg].likeness ? seg - 1 : seg);
      drop = candidate;
      break;
    }
    if (!drop && kept.size() + 1 > std::max<size_t>(1, options.max_segments)) {
      drop = static_cast<size_t>(
          std::max_element(kept.begin(), kept.end(),
                           [](const Split& a, const Split& c) { return a.likeness < c.likeness; }) -
          kept.begin());
    }
    if (!drop)
      break;
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(*drop));
  }
  auto b = bounds(kept);
  std::vector<TopicSegment> out;
  for (size_t i = 0; i + 1 < b.size(); ++i) {
    std::string title = title_of(transcript, b[i], i + 2 == b.size() ? b[i + 1] + 1 : b[i + 1]);
    if (title.empty())
      title = "Part " + std::to_string(i + 1);
    out.push_back({b[i], b[i + 1], title});
  }
  return out;
}

}  // namespace vantiro::service::talk

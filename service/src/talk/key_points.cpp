#include "talk/key_points.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "talk/confidence.hpp"
#include "talk/text_tools.hpp"

namespace vantiro::service::talk {
namespace {

// Shorter sentences rarely carry a point ("yes, that works").
constexpr size_t kMinWords = 6;
// A word of the title or the focus areas counts this many times over.
constexpr double kHintWeight = 3;
// Sentences sharing this share of their words with a chosen one say the same thing.
constexpr double kSameShare = 0.8;

double share(const std::set<std::string>& a, const std::set<std::string>& b) {
  if (a.empty() || b.empty())
    return 0;
  size_t both = 0;
  for (const auto& s : a)
    both += b.count(s);
  return static_cast<double>(both) / static_cast<double>(std::min(a.size(), b.size()));
}

}  // namespace

std::vector<KeyPoint> key_points(const Transcript& transcript, const KeyPointWeights& weights,
                                 size_t max_points) {
  std::set<std::string> hinted;
  for (const auto& s : content_stems(weights.title))
    hinted.insert(s);
  for (const auto& area : weights.focus_areas)
    for (const auto& s : content_stems(area))
      hinted.insert(s);

  std::vector<const Utterance*> candidates;
  std::map<std::string, double> frequency;
  for (const auto& u : transcript.utterances) {
    if (!quotable(u) || words_of(u.text).size() < kMinWords)
      continue;
    candidates.push_back(&u);
    for (const auto& s : content_stems(u.text))
      frequency[s] += 1;
  }
  struct Scored {
    const Utterance* utterance;
    std::set<std::string> stems;
    double score;
  };
  std::vector<Scored> scored;
  for (const Utterance* u : candidates) {
    auto stems = content_stems(u->text);
    std::set<std::string> distinct(stems.begin(), stems.end());
    double score = 0;
    for (const auto& s : distinct) {
      // Words said once carry no theme; hinted words count even when said once.
      double weight = frequency[s] > 1 ? std::log2(frequency[s]) : 0;
      if (hinted.count(s))
        weight += kHintWeight;
      score += weight;
    }
    // Long sentences would win by length alone; surer ones are preferred.
    score = score / std::sqrt(static_cast<double>(distinct.size()) + 1) * (0.5 + u->confidence);
    scored.push_back({u, std::move(distinct), score});
  }
  std::stable_sort(scored.begin(), scored.end(),
                   [](const Scored& a, const Scored& b) { return a.score > b.score; });
  std::vector<const Scored*> chosen;
  for (const auto& s : scored) {
    if (chosen.size() >= max_points || s.score <= 0)
      break;
    bool same = std::any_of(chosen.begin(), chosen.end(), [&](const Scored* c) {
      return share(c->stems, s.stems) >= kSameShare;
    });
    if (!same)
      chosen.push_back(&s);
  }
  std::sort(chosen.begin(), chosen.end(), [](const Scored* a, const Scored* b) {
    return a->utterance->start_s < b->utterance->start_s;
  });
  std::vector<KeyPoint> out;
  for (const Scored* c : chosen)
    out.push_back({readable(c->utterance->text) + ".", c->utterance->start_s, c->utterance->side});
  return out;
}

}  // namespace vantiro::service::talk

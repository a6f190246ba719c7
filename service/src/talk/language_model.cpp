#include "talk/language_model.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include "talk/spoken_text.hpp"

namespace vantiro::service::talk {
namespace {

// What people say in any meeting, commitments among them, so that cues such as "I'll",
// "by Friday" and "follow up" are expected even when the screens never show them.
constexpr const char* kGenericPhrases[] = {
    "i will send it by friday",
    "i'll take care of that this afternoon",
    "let's follow up next week",
    "we need to finish this by the end of the month",
    "action item for the team",
    "can you share your screen",
    "thank you everyone for joining",
    "does that make sense",
    "any questions before we move on",
    "let's move on to the next slide",
    "we talked about this last week",
    "i think we should review the numbers",
    "the deadline is next monday",
    "what do you think about the plan",
    "we are on track for the release",
    "she will update the document before tuesday",
    "he needs to check with the customer",
    "i already sent the report",
    "we still need to decide on the budget",
    "that sounds good to me",
    "i'm working on it and it's almost done",
    "let's schedule a meeting for thursday",
};

// The same discount at every order: with a handful of sentences, counts are mostly 1
// and a constant discount leaves a fair share of the mass for backing off.
constexpr double kDiscount = 0.5;

using Gram = std::vector<std::string>;

std::string joined(const Gram& g) {
  std::string out;
  for (const auto& w : g)
    out += (out.empty() ? "" : " ") + w;
  return out;
}

std::string log10_text(double p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", p > 0 ? std::log10(p) : -99.0);
  return buf;
}

}  // namespace

std::vector<Sentence> meeting_sentences(const Vocabulary& words) {
  std::vector<Sentence> out;
  auto add = [&](const std::string& text) {
    // A line holds several sentences now and then; each is a sentence of its own.
    size_t start = 0;
    while (start <= text.size()) {
      size_t stop = text.find_first_of(".!?;:\n", start);
      if (stop == std::string::npos)
        stop = text.size();
      // A full stop inside a number ("3.5") does not end a sentence.
      while (stop < text.size() && text[stop] == '.' && stop + 1 < text.size() &&
             std::isdigit(static_cast<unsigned char>(text[stop + 1])))
        stop = text.find_first_of(".!?;:\n", stop + 1) == std::string::npos
                   ? text.size()
                   : text.find_first_of(".!?;:\n", stop + 1);
      auto sentence = spoken_words(std::string_view(text).substr(start, stop - start));
      if (!sentence.empty())
        out.push_back(std::move(sentence));
      start = stop + 1;
    }
  };
  add(words.title);
  for (const auto& list : {words.agenda, words.focus_areas, words.participants,
                           words.previous_items, words.screen_text})
    for (const auto& line : list)
      add(line);
  // Commitments name people: each participant's first name in the phrases that hand out
  // work, so that "Maria will ..." is not heard as "we really ...".
  for (const auto& person : words.participants) {
    auto names = spoken_words(person);
    if (names.empty())
      continue;
    const std::string& name = names.front();
    for (const char* pattern :
         {" will send it by friday", " will take care of it", " needs to check the numbers",
          "action item for ", "thanks ", " will update the plan next week"}) {
      std::string phrase = pattern;
      add(phrase.front() == ' ' ? name + phrase : phrase + name);
    }
  }
  for (const char* phrase : kGenericPhrases)
    add(phrase);
  return out;
}

std::vector<std::string> sentence_words(const std::vector<Sentence>& sentences) {
  std::set<std::string> words;
  for (const auto& s : sentences)
    words.insert(s.begin(), s.end());
  return {words.begin(), words.end()};
}

std::string arpa_model(const std::vector<Sentence>& sentences) {
  // counts[n][gram]: n-grams of order n+1 over sentences padded with <s> and </s>.
  std::map<Gram, double> counts[3];
  for (const auto& sentence : sentences) {
    if (sentence.empty())
      continue;
    Gram padded{"<s>"};
    padded.insert(padded.end(), sentence.begin(), sentence.end());
    padded.push_back("</s>");
    for (size_t i = 0; i < padded.size(); ++i)
      for (size_t n = 0; n < 3 && i + n < padded.size(); ++n)
        counts[n][Gram(padded.begin() + static_cast<std::ptrdiff_t>(i),
                       padded.begin() + static_cast<std::ptrdiff_t>(i + n + 1))] += 1;
  }
  counts[0][{"<s>"}] += 0;
  counts[0][{"</s>"}] += 0;

  // Unigrams: relative frequency, <s> never predicted. A small share is kept for words of
  // the stock model the meeting never used; the mixture supplies them.
  double tokens = 0;
  for (const auto& [g, c] : counts[0])
    if (g[0] != "<s>")
      tokens += c;
  std::map<Gram, double> prob;  // smoothed probability of every listed n-gram
  for (const auto& [g, c] : counts[0])
    prob[g] = g[0] == "<s>" || tokens == 0 ? 0 : c / tokens;

  // History counts (how often a gram is followed by anything) for each order.
  auto history_total = [&](size_t n) {
    std::map<Gram, double> totals;
    for (const auto& [g, c] : counts[n])
      totals[Gram(g.begin(), g.end() - 1)] += c;
    return totals;
  };
  std::map<Gram, double> backoff;  // back-off weight of each history
  // lower(g): the smoothed probability of g's last word given its shorter history.
  std::function<double(const Gram&)> lower = [&](const Gram& g) -> double {
    if (g.size() == 1)
      return prob.count(g) ? prob[g] : 0;
    Gram shorter(g.begin() + 1, g.end());
    if (auto it = prob.find(shorter); it != prob.end() && counts[shorter.size() - 1].count(shorter))
      return it->second;
    Gram hist(shorter.begin(), shorter.end() - 1);
    double bo = backoff.count(hist) ? backoff[hist] : 1.0;
    return bo * lower(shorter);
  };
  for (size_t n = 1; n < 3; ++n) {
    auto totals = history_total(n);
    std::map<Gram, std::pair<double, double>> mass;  // history -> (sum p, sum lower p)
    for (const auto& [g, c] : counts[n]) {
      Gram hist(g.begin(), g.end() - 1);
      double p = (c - kDiscount) / totals[hist];
      prob[g] = p;
      mass[hist].first += p;
      mass[hist].second += lower(g);
    }
    for (const auto& [hist, m] : mass) {
      double left = 1 - m.first;
      double lower_left = 1 - m.second;
      backoff[hist] = lower_left > 1e-9 ? left / lower_left : 1.0;
    }
  }

  std::string out = "\\data\\\n";
  for (size_t n = 0; n < 3; ++n)
    out += "ngram " + std::to_string(n + 1) + "=" + std::to_string(counts[n].size()) + "\n";
  for (size_t n = 0; n < 3; ++n) {
    out += "\n\\" + std::to_string(n + 1) + "-grams:\n";
    for (const auto& [g, c] : counts[n]) {
      (void)c;
      out += log10_text(prob[g]) + " " + joined(g);
      if (n < 2 && g.back() != "</s>")
        out += " " + log10_text(backoff.count(g) ? backoff[g] : 1.0);
      out += "\n";
    }
  }
  out += "\n\\end\\\n";
  return out;
}

}  // namespace vantiro::service::talk

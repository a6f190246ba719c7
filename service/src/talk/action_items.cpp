#include "talk/action_items.hpp"

#include <algorithm>
#include <set>

#include "talk/confidence.hpp"
#include "talk/text_tools.hpp"

namespace vantiro::service::talk {
namespace {

using Words = std::vector<std::string>;

// An utterance this unsure is more likely a misheard cue than a commitment.
constexpr double kMinConfidence = 0.2;

const std::set<std::string> kQuestionOpeners = {
    "did",  "do",   "does", "will", "can",  "could", "should", "would", "are",   "is",    "was",
    "were", "have", "has",  "what", "when", "why",   "how",    "who",   "shall", "won't", "didn't"};
const std::set<std::string> kWeekdays = {"monday",   "tuesday", "wednesday", "thursday", "friday",
                                         "saturday", "sunday",  "tomorrow",  "tonight",  "noon",
                                         "midnight", "eod",     "today"};
const std::set<std::string> kFillers = {"um",   "uh",   "so",   "okay",     "ok",    "and",
                                        "well", "also", "then", "yeah",     "right", "alright",
                                        "now",  "oh",   "just", "actually", "please"};
// Subjects before "will"/"need to" that make a commitment of the sentence.
const std::set<std::string> kPronouns = {"i", "we", "you", "he", "she", "they"};

bool at(const Words& w, size_t i, std::initializer_list<const char*> seq) {
  if (i + seq.size() > w.size())
    return false;
  size_t k = i;
  for (const char* s : seq)
    if (w[k++] != s)
      return false;
  return true;
}

bool contains(const Words& w, std::initializer_list<const char*> seq) {
  for (size_t i = 0; i < w.size(); ++i)
    if (at(w, i, seq))
      return true;
  return false;
}

// A sentence that tells of the past or declines: "we talked about sending it last week",
// "I already sent it", "let's not", "we do not need to".
bool is_decoy(const Words& w) {
  if (w.empty() || kQuestionOpeners.count(w[0]))
    return true;
  for (const char* past : {"already", "yesterday", "ago", "earlier"})
    if (contains(w, {past}))
      return true;
  for (const char* span : {"week", "quarter", "month", "year", "time", "meeting", "friday",
                           "monday", "tuesday", "wednesday", "thursday", "sprint"})
    if (contains(w, {"last", span}))
      return true;
  return contains(w, {"followed", "up"}) || contains(w, {"let's", "not"}) ||
         contains(w, {"do", "not", "need"}) || contains(w, {"don't", "need"}) ||
         contains(w, {"no", "need"}) || contains(w, {"talked", "about"}) ||
         contains(w, {"did", "not"}) || contains(w, {"didn't"}) || contains(w, {"won't"});
}

struct Span {
  size_t begin = 0, end = 0;  // words [begin, end)
  // A deadline ("by Friday", "before the end of the month"), not just a time ("next
  // month", "tomorrow"): only a deadline makes an item of a sentence without a cue.
  bool deadline = false;
  bool found() const { return end > begin; }
};

// The deadline phrase: "by friday", "before the end of the month", "next week", "this
// afternoon", "end of the day", "tomorrow".
Span find_due(const Words& w) {
  for (size_t i = 0; i < w.size(); ++i) {
    if ((w[i] == "by" || w[i] == "before" || w[i] == "until") && i + 1 < w.size()) {
      size_t j = i + 1;
      if (kWeekdays.count(w[j]))
        return {i, j + 1, true};
      if (at(w, j, {"the", "end", "of", "the"}) && j + 4 < w.size())
        return {i, j + 5, true};
      if (at(w, j, {"the", "end", "of"}) && j + 3 < w.size())
        return {i, j + 4, true};
      if (at(w, j, {"end", "of", "the"}) && j + 3 < w.size())
        return {i, j + 4, true};
      if (at(w, j, {"end", "of"}) && j + 2 < w.size())
        return {i, j + 3, true};
      if ((w[j] == "next" || w[j] == "this") && j + 1 < w.size())
        return {i, j + 2, true};
    }
    if ((w[i] == "next" || w[i] == "this") && i + 1 < w.size() &&
        (w[i + 1] == "week" || w[i + 1] == "month" || w[i + 1] == "afternoon" ||
         w[i + 1] == "morning" || w[i + 1] == "evening" || w[i + 1] == "quarter" ||
         w[i + 1] == "sprint" || kWeekdays.count(w[i + 1])))
      return {i, i + 2};
    // "by" is often lost in recognition: "prepare it the end of the month".
    if (at(w, i, {"end", "of", "the"}) && i + 3 < w.size() &&
        (w[i + 3] == "day" || w[i + 3] == "week" || w[i + 3] == "month"))
      return {i > 0 && w[i - 1] == "the" ? i - 1 : i, i + 4, true};
    if (w[i] == "tomorrow" || w[i] == "tonight")
      return {i, i + 1};
  }
  return {};
}

struct Cue {
  Span span;          // the cue words, dropped from the item's text
  std::string owner;  // as found: "You", a participant, or empty
};

std::string participant_named(const std::string& word,
                              const std::vector<std::string>& participants) {
  for (const auto& p : participants) {
    auto names = words_of(p);
    if (!names.empty() && names.front() == word)
      return p;
  }
  return {};
}

std::optional<Cue> find_cue(const Words& w, Side side,
                            const std::vector<std::string>& participants) {
  const std::string you = side == Side::kYou ? "You" : "";
  for (size_t i = 0; i < w.size(); ++i) {
    if (at(w, i, {"action", "item"})) {
      size_t end = i + 2;
      // "action item for maria: ..."
      if (end + 1 < w.size() && w[end] == "for")
        if (auto name = participant_named(w[end + 1], participants); !name.empty())
          return Cue{{i, end + 2}, name};
      return Cue{{i, end}, {}};
    }
    if (w[i] == "i'll" || at(w, i, {"i", "will"}) || at(w, i, {"i", "need", "to"}) ||
        at(w, i, {"i'm", "going", "to"}) || at(w, i, {"i", "have", "to"})) {
      size_t len = w[i] == "i'll" ? 1 : (w[i + 1] == "will" ? 2 : 3);
      return Cue{{i, i + len}, you};
    }
    // "<name> will <verb>", "<name> needs to", "maria's going to"
    if (i + 1 < w.size()) {
      std::string name = participant_named(w[i], participants);
      bool subject = !name.empty() || kPronouns.count(w[i]);
      if (subject && (w[i + 1] == "will" || w[i + 1] == "needs" || w[i + 1] == "need")) {
        size_t end = i + 2;
        if (w[i + 1] != "will") {
          if (end >= w.size() || w[end] != "to")
            continue;
          ++end;
        }
        std::string owner = name;
        if (owner.empty() && w[i] == "i")
          owner = you;
        return Cue{{i, end}, owner};
      }
    }
    if (w[i] == "we'll" || w[i] == "let's")
      return Cue{{i, i + 1}, {}};
    if (at(w, i, {"follow", "up"}))
      return Cue{{i, i}, {}};  // the words stay: "Follow up with legal"
    if (at(w, i, {"need", "to"}) || at(w, i, {"needs", "to"}))
      return Cue{{i, i + 2}, {}};
  }
  return std::nullopt;
}

// How sure the recogniser was of words [begin, end) of the utterance's text (their mean
// confidence); 1 when the words carry no confidences of their own (written text).
double sureness(const Utterance& utterance, size_t begin, size_t end) {
  if (end <= begin || utterance.words.size() != words_of(utterance.text).size())
    return 1;
  double sum = 0;
  for (size_t i = begin; i < end && i < utterance.words.size(); ++i)
    sum += utterance.words[i].confidence;
  return sum / static_cast<double>(end - begin);
}

std::string join(const Words& w, size_t begin, size_t end) {
  std::string out;
  for (size_t i = begin; i < end && i < w.size(); ++i)
    out += (out.empty() ? "" : " ") + w[i];
  return out;
}

}  // namespace

std::optional<ActionItem> action_item_in(const Utterance& utterance,
                                         const std::vector<std::string>& participants) {
  Words w = words_of(utterance.text);
  if (w.empty() || utterance.confidence < kMinConfidence)
    return std::nullopt;
  // Fillers before the sentence proper do not make it a question or a statement.
  size_t lead = 0;
  while (lead < w.size() && kFillers.count(w[lead]))
    ++lead;
  w.erase(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(lead));
  if (w.empty() || is_decoy(w))
    return std::nullopt;
  Span due = find_due(w);
  auto cue = find_cue(w, utterance.side, participants);
  // A cue the recogniser barely heard is most often another phrase misheard as one ("we do
  // not need to" heard as "we all need to" with "need to" at 0.03): it counts for nothing,
  // and the sentence is an item only if it also says when.
  if (cue && cue->span.found() &&
      sureness(utterance, lead + cue->span.begin, lead + cue->span.end) < kHeardWordConfidence)
    cue.reset();
  // Without a cue only a deadline makes an item: "the draft goes out before Thursday" is
  // one, "two engineers start next month" tells of a plan that nobody took on.
  if (!cue && !due.deadline)
    return std::nullopt;

  // The item's words: from the cue on (or the whole sentence when only a deadline
  // marked it), without the cue, the deadline and leading fillers.
  size_t from = cue ? cue->span.begin : 0;
  Words kept;
  for (size_t i = from; i < w.size(); ++i) {
    if (cue && i >= cue->span.begin && i < cue->span.end)
      continue;
    if (due.found() && i >= due.begin && i < due.end)
      continue;
    kept.push_back(w[i]);
  }
  while (!kept.empty() && (kFillers.count(kept.front()) || kept.front() == "to" ||
                           kept.front() == "that" || kept.front() == "is"))
    kept.erase(kept.begin());
  while (!kept.empty() && (kFillers.count(kept.back()) || kept.back() == "and"))
    kept.pop_back();
  if (kept.empty())
    return std::nullopt;

  ActionItem item;
  item.owner = cue ? cue->owner : "";
  item.due = due.found() ? join(w, due.begin, due.end) : "";
  item.text = readable(join(kept, 0, kept.size()), participants);
  item.at_s = utterance.start_s;
  item.side = utterance.side;
  // Weekdays are names: "by friday" reads "by Friday".
  Words due_words = words_of(item.due);
  item.due.clear();
  for (auto& dw : due_words) {
    if (kWeekdays.count(dw) && dw != "tomorrow" && dw != "tonight" && dw != "noon" &&
        dw != "midnight" && dw != "today" && dw != "eod")
      dw[0] = static_cast<char>(dw[0] - 'a' + 'A');
    item.due += (item.due.empty() ? "" : " ") + dw;
  }
  return item;
}

std::vector<ActionItem> find_action_items(const Transcript& transcript,
                                          const std::vector<std::string>& participants) {
  std::vector<ActionItem> items;
  std::vector<std::set<std::string>> seen;
  for (const auto& u : transcript.utterances) {
    auto item = action_item_in(u, participants);
    if (!item)
      continue;
    auto stems = content_stems(item->text);
    std::set<std::string> mine(stems.begin(), stems.end());
    bool repeat = false;
    for (const auto& other : seen) {
      size_t shared = 0;
      for (const auto& s : mine)
        shared += other.count(s);
      size_t smaller = std::min(mine.size(), other.size());
      if (smaller > 0 && shared * 10 >= smaller * 8)
        repeat = true;
    }
    if (repeat)
      continue;
    seen.push_back(std::move(mine));
    items.push_back(std::move(*item));
  }
  return items;
}

std::string action_item_line(const ActionItem& item) {
  std::string line = item.text;
  std::string extra = item.owner;
  if (!item.due.empty())
    extra += (extra.empty() ? "" : ", ") + item.due;
  if (!extra.empty())
    line += " \xE2\x80\x94 " + extra;
  return line;
}

}  // namespace vantiro::service::talk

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
                                         "midnight", "eod",     "today",     "lunch"};
// What a habit is told by: "we review it every friday", "we usually wait a week".
const std::set<std::string> kHabitWords = {"usually",   "always",    "normally",
                                           "generally", "typically", "never"};
const std::set<std::string> kRecurring = {
    "day",     "week",      "month",    "quarter", "year",     "time",   "morning",
    "evening", "sprint",    "spring",   "summer",  "autumn",   "winter", "monday",
    "tuesday", "wednesday", "thursday", "friday",  "saturday", "sunday", "release"};
// Verbs in the past that tell what was done rather than what will be: a sentence with
// one of them and a deadline ("we shipped it by friday") is a report, not an item.
const std::set<std::string> kPastVerbs = {
    "sent", "did", "made", "took", "wrote", "gave", "went", "had", "was",  "were", "got",
    "told", "met", "ran",  "led",  "built", "paid", "sold", "won", "lost", "said", "found"};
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
  for (size_t i = 0; i < w.size(); ++i) {
    if (kHabitWords.count(w[i]))
      return true;
    if ((w[i] == "every" || w[i] == "each") && i + 1 < w.size() && kRecurring.count(w[i + 1]))
      return true;
  }
  // Steering the meeting itself is no commitment: "let's start with the release train".
  for (const char* step : {"start", "begin", "keep", "move", "go", "look", "get", "wrap", "see"})
    if (contains(w, {"let's", step}))
      return true;
  return contains(w, {"agreed", "to"}) || contains(w, {"followed", "up"}) ||
         contains(w, {"let's", "not"}) || contains(w, {"do", "not", "need"}) ||
         contains(w, {"don't", "need"}) || contains(w, {"no", "need"}) ||
         contains(w, {"talked", "about"}) || contains(w, {"did", "not"}) ||
         contains(w, {"didn't"}) || contains(w, {"won't"});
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

// Where in the sentence the owner was named: no word, the word at `at`, or the name
// said first to call on someone (taken off the sentence before the cue was looked for).
struct OwnerWord {
  enum class Kind { kNone, kAt, kAddressee } kind = Kind::kNone;
  size_t at = 0;
};

struct Cue {
  Span span;          // the cue words, dropped from the item's text
  std::string owner;  // as found: "You", a participant, or empty
  OwnerWord owner_word{};
};

OwnerWord word_at(size_t i) {
  return {OwnerWord::Kind::kAt, i};
}
constexpr OwnerWord kAddresseeWord{OwnerWord::Kind::kAddressee, 0};
constexpr OwnerWord kNoWord{};

// The known name the word is (first or family name, folded: "zoe" is "Zoë Müller").
std::string participant_named(const std::string& word,
                              const std::vector<std::string>& participants) {
  if (word.size() < 2 || kPronouns.count(word))
    return {};
  for (const auto& p : participants) {
    auto names = words_of(p);
    if (std::find(names.begin(), names.end(), word) != names.end())
      return p;
  }
  return {};
}

// Past tense by its ending or an irregular form: "updated", "sent".
bool past_verb(const std::string& word) {
  return kPastVerbs.count(word) > 0 || (word.size() > 4 && word.ends_with("ed"));
}

std::optional<Cue> find_cue(const Words& w, Side side, const std::vector<std::string>& participants,
                            const std::string& addressee) {
  const std::string you = side == Side::kYou ? "You" : "";
  for (size_t i = 0; i < w.size(); ++i) {
    if (at(w, i, {"action", "item"})) {
      size_t end = i + 2;
      // "action item for maria: ..."
      if (end + 1 < w.size() && w[end] == "for")
        if (auto name = participant_named(w[end + 1], participants); !name.empty())
          return Cue{{i, end + 2}, name, word_at(end + 1)};
      // "action item, sara will review the runbook": the person named after it owns it.
      if (end + 1 < w.size() && w[end + 1] == "will")
        if (auto name = participant_named(w[end], participants); !name.empty())
          return Cue{{i, end + 2}, name, word_at(end)};
      return Cue{{i, end}, addressee, addressee.empty() ? kNoWord : kAddresseeWord};
    }
    // A request: "can you set up the call", "please update the sheet". Asked of the
    // person addressed by name, or from the other side of the call, of the viewer.
    if (i == 0 && (at(w, i, {"can", "you"}) || at(w, i, {"could", "you"}))) {
      size_t end = i + 2;
      if (end < w.size() && w[end] == "please")
        ++end;
      if (!addressee.empty())
        return Cue{{i, end}, addressee, kAddresseeWord};
      if (side == Side::kOthers)
        return Cue{{i, end}, "You", word_at(i + 1)};
      return Cue{{i, end}, ""};
    }
    if (i == 0 && w[i] == "please" && !addressee.empty())
      return Cue{{i, i + 1}, addressee, kAddresseeWord};
    // "let's have priya draft the plan"
    if (at(w, i, {"let's", "have"}) && i + 2 < w.size())
      if (auto name = participant_named(w[i + 2], participants); !name.empty())
        return Cue{{i, i + 3}, name, word_at(i + 2)};
    if (w[i] == "i'll" || at(w, i, {"i", "will"}) || at(w, i, {"i", "need", "to"}) ||
        at(w, i, {"i'm", "going", "to"}) || at(w, i, {"i", "have", "to"})) {
      size_t len = w[i] == "i'll" ? 1 : (w[i + 1] == "will" ? 2 : 3);
      return Cue{{i, i + len}, you, you.empty() ? kNoWord : word_at(i)};
    }
    // "<name> will <verb>", "<name> needs to", "maria's going to"
    if (i + 1 < w.size()) {
      std::string name = participant_named(w[i], participants);
      bool subject = !name.empty() || kPronouns.count(w[i]);
      // "priya is going to draft the plan"
      if (!name.empty() && at(w, i + 1, {"is", "going", "to"}))
        return Cue{{i, i + 4}, name, word_at(i)};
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
        return Cue{{i, end}, owner, owner.empty() ? kNoWord : word_at(i)};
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
  // A name said first to call on someone ("tom, please update the sheet") is whom the
  // sentence asks, not its subject: "tom will ..." keeps its name as the subject.
  std::string addressee;
  if (w.size() > 2 && w[1] != "will" && w[1] != "needs" && w[1] != "is" && w[1] != "can")
    if (auto name = participant_named(w[0], participants); !name.empty()) {
      addressee = name;
      ++lead;
      w.erase(w.begin());
    }
  bool request = w.size() > 2 && (w[0] == "can" || w[0] == "could") && w[1] == "you";
  if (w.empty() || (!request && is_decoy(w)) ||
      (request && is_decoy(Words(w.begin() + 2, w.end()))))
    return std::nullopt;
  Span due = find_due(w);
  auto cue = find_cue(w, utterance.side, participants, addressee);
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
  // A deadline with a verb in the past tells what was done: "we shipped it by friday".
  if (!cue && std::any_of(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(due.begin), past_verb))
    return std::nullopt;

  // The item's words: from the cue on (or the whole sentence when only a deadline
  // marked it), without the cue, the deadline and leading fillers.
  size_t from = cue ? cue->span.begin : 0;
  std::vector<size_t> kept;  // indexes into w
  for (size_t i = from; i < w.size(); ++i) {
    if (cue && i >= cue->span.begin && i < cue->span.end)
      continue;
    if (due.found() && i >= due.begin && i < due.end)
      continue;
    kept.push_back(i);
  }
  auto leading = [&](const std::string& word) {
    return kFillers.count(word) > 0 || word == "to" || word == "that" || word == "is";
  };
  while (!kept.empty() && leading(w[kept.front()]))
    kept.erase(kept.begin());
  while (!kept.empty() && (kFillers.count(w[kept.back()]) || w[kept.back()] == "and"))
    kept.pop_back();
  if (kept.empty())
    return std::nullopt;
  std::string text;
  for (size_t i : kept)
    text += (text.empty() ? "" : " ") + w[i];

  ActionItem item;
  item.owner = cue ? cue->owner : "";
  item.due = due.found() ? join(w, due.begin, due.end) : "";
  item.text = readable(text, participants);
  item.at_s = utterance.start_s;
  item.side = utterance.side;
  // Indexes into w are `lead` words on in the utterance's own words (the fillers and the
  // name called on that were taken off the front).
  if (utterance.words.size() == words_of(utterance.text).size()) {
    for (size_t i : kept)
      item.shown_words.push_back(lead + i);
    for (size_t i = due.begin; i < due.end; ++i)
      item.shown_words.push_back(lead + i);
    if (cue && !item.owner.empty()) {
      if (cue->owner_word.kind == OwnerWord::Kind::kAt)
        item.shown_words.push_back(lead + cue->owner_word.at);
      else if (cue->owner_word.kind == OwnerWord::Kind::kAddressee)
        item.shown_words.push_back(lead - 1);
    }
    std::sort(item.shown_words.begin(), item.shown_words.end());
  }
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

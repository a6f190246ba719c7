/*
 * Links what was said with the text shown on screens. grounded_line finds the shown line that a
 * sentence repeats, names_on_screens gathers likely names by their capital letters, and
 * words_an_item turns away headings and quotes. The three don't depend on each other and can be
 * called in any order; they compare stems or folded words, but answer with the text as written.
 */
#include "talk/screen_grounding.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <set>

#include "talk/text_tools.hpp"
#include "talk/word_folding.hpp"

namespace vantiro::service::talk {
namespace {

// Both limits must be met. The share is of the line's distinct stems, not the sentence's, so a
// long sentence can still match a short line.
constexpr double kLineShare = 0.6;
constexpr size_t kLeastShared = 2;

const std::set<std::string> kCalendarWords = {
    "january",   "february", "march",    "april",    "may",    "june",    "july",      "august",
    "september", "october",  "november", "december", "monday", "tuesday", "wednesday", "thursday",
    "friday",    "saturday", "sunday",   "i",        "q1",     "q2",      "q3",        "q4"};

// Tests the first code point rather than the first byte, so "Émile" counts. Digits and scripts
// without case do not.
bool capitalised(const std::string& written) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(written);
  return !u.isEmpty() && u_isupper(u.char32At(0)) != 0;
}

std::string trim_spaces(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos)
    return "";
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// Title case: every content word after the first capitalised (the first is in any line),
// two of them at least.
bool title_case(const std::string& line) {
  // "Review Budget Plan" passes with two capitalised words after the first; "Send Maria the
  // budget" fails at "budget". "Call Maria" has just one such word and is no title.
  auto words = written_words(line);
  size_t content = 0;
  for (size_t i = 1; i < words.size(); ++i) {
    auto key = words_of(words[i]);
    if (key.size() != 1 || is_stop_word(key[0]))
      continue;
    if (!capitalised(words[i]))
      return false;
    ++content;
  }
  return content >= 2;
}

bool starts_with_any(const std::string& text, std::initializer_list<std::string_view> marks) {
  return std::any_of(marks.begin(), marks.end(),
                     [&](std::string_view m) { return text.starts_with(m); });
}

bool ends_with_any(const std::string& text, std::initializer_list<std::string_view> marks) {
  return std::any_of(marks.begin(), marks.end(),
                     [&](std::string_view m) { return text.ends_with(m); });
}

// "“Eight of twelve teams gave up” — Tom Becker": between quote marks, or ending on a dash
// and a name (one to four words, each capitalised).
bool quote_line(const std::string& line) {
  const std::string text = trim_spaces(line);
  if (starts_with_any(text, {"\"", "\xE2\x80\x9C", "\xE2\x80\x9E", "\xC2\xAB"}) ||
      ends_with_any(text, {"\"", "\xE2\x80\x9D", "\xC2\xBB"}))
    return true;
  // The rightmost dash of any kind is taken, since a name would follow the last one.
  size_t dash = std::string::npos;
  size_t dash_size = 0;
  for (std::string_view mark : {"\xE2\x80\x94", "\xE2\x80\x93", " - ", " -- "}) {
    size_t at = text.rfind(mark);
    if (at != std::string::npos && (dash == std::string::npos || at > dash)) {
      dash = at;
      dash_size = mark.size();
    }
  }
  // A dash at the very start is a list mark with no quote before it.
  if (dash == std::string::npos || dash == 0)
    return false;
  auto after = written_words(text.substr(dash + dash_size));
  return !after.empty() && after.size() <= 4 &&
         std::all_of(after.begin(), after.end(), capitalised);
}

}  // namespace

// An empty line passes, being neither a title nor a quote.
bool words_an_item(const std::string& line) {
  return !title_case(line) && !quote_line(line);
}

std::optional<std::string> grounded_line(const std::string& sentence, double at_s,
                                         const std::vector<ScreenLine>& lines) {
  auto said = content_stems(sentence);
  std::set<std::string> said_set(said.begin(), said.end());
  std::optional<std::string> best;
  double best_share = 0;
  for (const auto& line : lines) {
    // The time window is widened on both sides, so a line can match shortly before it appears or
    // after it has gone.
    if (at_s < line.shown_from_s - kAroundScreen_s || at_s > line.shown_to_s + kAroundScreen_s)
      continue;
    auto stems = content_stems(line.text);
    std::set<std::string> shown(stems.begin(), stems.end());
    size_t shared = 0;
    for (const auto& s : shown)
      shared += said_set.count(s);
    // A line with a single distinct stem can never match, as two must be shared.
    if (shown.empty() || shared < kLeastShared)
      continue;
    double share = static_cast<double>(shared) / static_cast<double>(shown.size());
    // Three of five stems give 0.6, which is just enough. On a tie the earlier line stays.
    if (share >= kLineShare && share > best_share) {
      best_share = share;
      best = line.text;
    }
  }
  return best;
}

// Names come in order of first appearance, in the spelling first seen.
std::vector<std::string> names_on_screens(const std::vector<ScreenLine>& lines) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const auto& line : lines) {
    auto words = written_words(line.text);
    if (words.size() < 3)
      continue;
    size_t caps = static_cast<size_t>(std::count_if(words.begin(), words.end(), capitalised));
    // Of five words, two capitals are accepted (4 > 5 is false) and three are not (6 > 5).
    if (caps * 2 > words.size())
      continue;  // a title in title case: every word looks like a name
    // Starts at the second word, because a capital on the first says nothing about a name.
    for (size_t i = 1; i < words.size(); ++i) {
      auto key = words_of(words[i]);
      if (!capitalised(words[i]) || key.size() != 1 || kCalendarWords.count(key[0]) ||
          is_stop_word(key[0]) || key[0].size() < 3)
        continue;
      if (seen.insert(key[0]).second)
        names.push_back(words[i]);
    }
  }
  return names;
}

}  // namespace vantiro::service::talk

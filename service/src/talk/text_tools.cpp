/*
 * Turns text into folded word keys for comparing and counting, and turns recognised words back
 * into a sentence for a reader. Text is first cut into written words, then each is folded and cut
 * again, and the resulting keys are checked against the stop list and stemmed. The sentence
 * builder uses the same cutting to look up names by their folded form. What lasts between calls is
 * a stop list sorted once for all threads and one stemmer per thread.
 */
#include "talk/text_tools.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>

#include <libstemmer.h>

#include "talk/word_folding.hpp"

namespace vantiro::service::talk {
namespace {

// Function words and the fillers of talk; sorted for binary search.
constexpr std::string_view kStopWords[] = {
    "a",       "about", "above",  "actually", "after",  "again",  "all",    "also",   "am",
    "an",      "and",   "any",    "are",      "around", "as",     "at",     "back",   "be",
    "because", "been",  "before", "being",    "both",   "but",    "by",     "can",    "could",
    "did",     "do",    "does",   "doing",    "done",   "don't",  "down",   "each",   "even",
    "few",     "for",   "from",   "get",      "go",     "going",  "good",   "got",    "had",
    "has",     "have",  "he",     "her",      "here",   "him",    "his",    "how",    "i",
    "i'll",    "i'm",   "if",     "in",       "into",   "is",     "it",     "it's",   "its",
    "just",    "know",  "let",    "let's",    "like",   "little", "lot",    "make",   "many",
    "maybe",   "me",    "more",   "most",     "much",   "must",   "my",     "need",   "needs",
    "no",      "not",   "now",    "of",       "off",    "ok",     "okay",   "on",     "one",
    "only",    "or",    "other",  "our",      "out",    "over",   "please", "really", "right",
    "said",    "say",   "see",    "she",      "should", "so",     "some",   "such",   "sure",
    "take",    "than",  "thank",  "thanks",   "that",   "that's", "the",    "their",  "them",
    "then",    "there", "these",  "they",     "thing",  "things", "think",  "this",   "those",
    "through", "to",    "too",    "um",       "up",     "us",     "very",   "want",   "was",
    "way",     "we",    "we'll",  "we're",    "well",   "were",   "what",   "when",   "where",
    "which",   "while", "who",    "why",      "will",   "with",   "would",  "yeah",   "yes",
    "you",     "your",  "you're", "uh",       "gonna",
};

// Letters and digits; bytes of letters beyond ASCII (other scripts, after folding) too.
bool is_word_char(char c) {
  // The cast matters: isalnum is undefined for negative values, which bytes above 127 are where
  // char is signed. The high-bit test keeps the bytes of a multi-byte UTF-8 letter together.
  return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
         (static_cast<unsigned char>(c) & 0x80) != 0;
}

// Folded text cut at anything but letters, digits and inner apostrophes ("3.5" -> "3",
// "5"; "i'll" stays).
void plain_words(const std::string& text, std::vector<std::string>& out) {
  std::string word;
  // Runs one step past the end with a made-up space, so that a word ending the text is pushed by
  // the same branch as the others.
  for (size_t i = 0; i <= text.size(); ++i) {
    char c = i < text.size() ? text[i] : ' ';
    // Needs a word already begun and a word character next, so "dogs'" gives "dogs" and "'tis"
    // gives "tis".
    bool inner_apostrophe =
        c == '\'' && !word.empty() && i + 1 < text.size() && is_word_char(text[i + 1]);
    if (is_word_char(c) || inner_apostrophe) {
      word += c;
    } else if (!word.empty()) {
      out.push_back(word);
      word.clear();
    }
  }
}

struct StemmerDeleter {
  void operator()(sb_stemmer* s) const { sb_stemmer_delete(s); }
};

}  // namespace

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> out;
  for (const auto& word : written_words(text))
    plain_words(folded(word), out);
  return out;
}

bool is_stop_word(std::string_view word) {
  // Sorted here because the table is not in byte order ("uh" and "gonna" come last) and
  // binary_search needs it to be. The views point at string literals, so they stay valid.
  static const auto sorted = [] {
    std::vector<std::string_view> copy(std::begin(kStopWords), std::end(kStopWords));
    std::sort(copy.begin(), copy.end());
    return copy;
  }();
  // The match is exact, so the word must be folded already: "The" is not found, "the" is.
  return std::binary_search(sorted.begin(), sorted.end(), word);
}

std::string stem(std::string_view word) {
  // A stemmer keeps the last word it stemmed: one per thread.
  thread_local std::unique_ptr<sb_stemmer, StemmerDeleter> stemmer(
      sb_stemmer_new("english", nullptr));
  // Without a stemmer words stand for themselves, and then only identical forms match.
  if (!stemmer)
    return std::string(word);
  const sb_symbol* stemmed =
      sb_stemmer_stem(stemmer.get(), reinterpret_cast<const sb_symbol*>(word.data()),
                      static_cast<int>(word.size()));
  if (stemmed == nullptr)
    return std::string(word);
  // Copied out at once, since the buffer belongs to the stemmer and its next call overwrites it.
  return std::string(reinterpret_cast<const char*>(stemmed),
                     static_cast<size_t>(sb_stemmer_length(stemmer.get())));
}

// Stop words are tested before stemming, as the list holds whole words. Order and repeats are kept
// so that callers can count: "the budgets and the budget" gives "budget" twice. The length limit
// counts bytes.
std::vector<std::string> content_stems(std::string_view text) {
  std::vector<std::string> out;
  for (const auto& w : words_of(text))
    if (w.size() >= 3 && !is_stop_word(w))
      out.push_back(stem(w));
  return out;
}

std::string readable(std::string_view text, const std::vector<std::string>& names) {
  // Each folded name word with the way it is written: "jose" reads "José".
  std::map<std::string, std::string> written_names;
  // A full name is entered word by word, so "Maria Lopez" also matches a lone "maria". Words that
  // fold to several pieces are left out, and when two names share a folded word the first spelling
  // wins.
  for (const auto& n : names)
    for (const auto& w : written_words(n))
      if (auto f = words_of(w); f.size() == 1)
        written_names.emplace(f.front(), w);
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (!is_word_char(text[i])) {
      out += text[i++];
      continue;
    }
    size_t end = i;
    while (end < text.size() && (is_word_char(text[end]) || text[end] == '\''))
      ++end;
    std::string word(text.substr(i, end - i));
    std::string lower;
    for (char c : word)
      lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (auto name = written_names.find(lower); name != written_names.end()) {
      word = name->second;
      // A name given in lower case still starts with a capital.
      word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
      out += word;
      i = end;
      continue;
    }
    // The sentence start lasts while nothing but spaces has been written. The "i'" prefix covers
    // "i'm" and "i'll" anywhere in the text.
    bool capital = out.find_first_not_of(" ") == std::string::npos || lower == "i" ||
                   lower.rfind("i'", 0) == 0;
    if (capital)
      word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
    out += word;
    i = end;
  }
  return out;
}

std::string clock_text(double seconds) {
  // Rounded to whole seconds before the split into fields, so 59.6 reads "1:00" and not "0:60".
  // Negative times count as zero.
  long total = std::lround(std::max(0.0, seconds));
  char buf[32];
  if (total >= 3600)
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  else
    std::snprintf(buf, sizeof buf, "%ld:%02ld", total / 60, total % 60);
  return buf;
}

}  // namespace vantiro::service::talk

#include "talk/text_tools.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <iterator>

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

bool is_word_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> out;
  std::string word;
  for (size_t i = 0; i <= text.size(); ++i) {
    char c = i < text.size() ? text[i] : ' ';
    bool inner_apostrophe =
        c == '\'' && !word.empty() && i + 1 < text.size() && is_word_char(text[i + 1]);
    if (is_word_char(c) || inner_apostrophe) {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!word.empty()) {
      out.push_back(word);
      word.clear();
    }
  }
  return out;
}

bool is_stop_word(std::string_view word) {
  static const auto sorted = [] {
    std::vector<std::string_view> copy(std::begin(kStopWords), std::end(kStopWords));
    std::sort(copy.begin(), copy.end());
    return copy;
  }();
  return std::binary_search(sorted.begin(), sorted.end(), word);
}

std::string stem(std::string_view word) {
  std::string w(word);
  if (w.ends_with("'s"))
    w.resize(w.size() - 2);
  if (w.size() > 5 && w.ends_with("ing"))
    w.resize(w.size() - 3);
  else if (w.size() > 4 && w.ends_with("ed"))
    w.resize(w.size() - 2);
  else if (w.size() > 4 && w.ends_with("ies"))
    w = w.substr(0, w.size() - 3) + "y";
  else if (w.size() > 3 && w.ends_with("s") && !w.ends_with("ss"))
    w.resize(w.size() - 1);
  return w;
}

std::vector<std::string> content_stems(std::string_view text) {
  std::vector<std::string> out;
  for (const auto& w : words_of(text))
    if (w.size() >= 3 && !is_stop_word(w))
      out.push_back(stem(w));
  return out;
}

std::string readable(std::string_view text, const std::vector<std::string>& names) {
  std::vector<std::string> lowered_names;
  for (const auto& n : names)
    for (const auto& w : words_of(n))
      lowered_names.push_back(w);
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
    bool capital =
        out.find_first_not_of(" ") == std::string::npos || lower == "i" ||
        lower.rfind("i'", 0) == 0 ||
        std::find(lowered_names.begin(), lowered_names.end(), lower) != lowered_names.end();
    if (capital)
      word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
    out += word;
    i = end;
  }
  return out;
}

}  // namespace vantiro::service::talk

/*
 * Turns written text into the lower-case words a speaker would say. spoken_words folds the text,
 * cuts it at spaces and then at separating signs, and hands each piece with a digit to
 * number_token; other pieces are lower-cased and kept. number_token picks a reading as year,
 * ordinal or plain number, whose builders return one spaced string that split_into breaks into
 * single words. The words are appended to one list in the order of the text.
 */
#include "talk/spoken_text.hpp"

#include <array>
#include <cctype>

#include "talk/word_folding.hpp"

namespace vantiro::service::talk {
namespace {

constexpr std::array<const char*, 20> kSmall = {
    "zero",     "one",     "two",     "three",     "four",     "five",    "six",
    "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
    "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
// Indexed by the tens digit; the first two stay empty because numbers under twenty come from
// kSmall.
constexpr std::array<const char*, 10> kTens = {"",      "",      "twenty",  "thirty", "forty",
                                               "fifty", "sixty", "seventy", "eighty", "ninety"};

// Expects n below 1000, as larger values would index past kSmall. 342 gives "three hundred forty
// two".
std::string below_thousand(uint64_t n) {
  std::string out;
  auto add = [&](const std::string& w) { out += (out.empty() ? "" : " ") + w; };
  if (n >= 100) {
    add(std::string(kSmall[n / 100]) + " hundred");
    n %= 100;
  }
  if (n >= 20) {
    add(kTens[n / 10]);
    n %= 10;
    // A zero is said only when it is the whole number: 40 is "forty", 300 is "three hundred", 0 is
    // "zero".
    if (n != 0)
      add(kSmall[n]);
  } else if (n != 0 || out.empty()) {
    add(kSmall[n]);
  }
  return out;
}

// Only the last word changes: 21 is "twenty one", split into "twenty " and "one", and becomes
// "twenty first".
std::string ordinal(uint64_t n) {
  std::string words = number_in_words(n);
  static const std::array<std::pair<const char*, const char*>, 12> kIrregular = {{
      {"one", "first"},
      {"two", "second"},
      {"three", "third"},
      {"five", "fifth"},
      {"eight", "eighth"},
      {"nine", "ninth"},
      {"twelve", "twelfth"},
      {"twenty", "twentieth"},
      {"thirty", "thirtieth"},
      {"forty", "fortieth"},
      {"fifty", "fiftieth"},
      {"ninety", "ninetieth"},
  }};
  size_t space = words.rfind(' ');
  std::string last = words.substr(space == std::string::npos ? 0 : space + 1);
  std::string head = space == std::string::npos ? "" : words.substr(0, space + 1);
  for (auto [base, ord] : kIrregular)
    if (last == base)
      return head + ord;
  return words + "th";
}

// "2025" said as a year: "twenty twenty five"; "2000" -> "two thousand"; "1905" ->
// "nineteen oh five".
std::string year(uint64_t n) {
  uint64_t hi = n / 100;
  uint64_t lo = n % 100;
  if (lo == 0)
    return n % 1000 == 0 ? number_in_words(n) : below_thousand(hi) + " hundred";
  // 2007 is said "two thousand seven", not "twenty oh seven".
  if (n >= 2000 && n < 2010)
    return number_in_words(n);
  return below_thousand(hi) + (lo < 10 ? " oh " : " ") + below_thousand(lo);
}

void split_into(const std::string& words, std::vector<std::string>& out) {
  size_t start = 0;
  while (start < words.size()) {
    size_t space = words.find(' ', start);
    if (space == std::string::npos)
      space = words.size();
    if (space > start)
      out.push_back(words.substr(start, space - start));
    start = space + 1;
  }
}

bool is_digit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}
// Bytes beyond ASCII are letters of other scripts (Latin ones are folded to ASCII first).
bool is_letter(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) != 0 ||
         (static_cast<unsigned char>(c) & 0x80) != 0;
}

// One token of digits and what clings to it: "$5", "12%", "3.5", "1st", "2025", "q3".
void number_token(std::string_view token, std::vector<std::string>& out) {
  // The dollar sign is taken off the front but remembered, since the currency is said after the
  // amount.
  bool dollars = !token.empty() && token.front() == '$';
  if (dollars)
    token.remove_prefix(1);
  size_t i = 0;
  std::string prefix;
  while (i < token.size() && is_letter(token[i]))
    prefix += static_cast<char>(std::tolower(static_cast<unsigned char>(token[i++])));
  for (char c : prefix)
    out.emplace_back(1, c);  // "q3" is said "q three"
  uint64_t whole = 0;
  size_t digits = 0;
  for (; i < token.size() && (is_digit(token[i]) || token[i] == ','); ++i) {
    // Thousands separators are skipped, so "1,200" is read as 1200.
    if (token[i] == ',')
      continue;
    // Stops at 15 digits, so that a long digit string cannot overflow the 64-bit value; further
    // digits are still counted.
    if (digits < 15)
      whole = whole * 10 + static_cast<uint64_t>(token[i] - '0');
    ++digits;
  }
  std::string_view rest = token.substr(i);
  std::string fraction;
  // A point counts as decimal only with a digit after it. The fraction stays text, because its
  // digits are said one by one and leading zeros matter: "3.05" is "three point zero five".
  if (rest.size() >= 2 && rest[0] == '.' && is_digit(rest[1])) {
    size_t j = 1;
    while (j < rest.size() && is_digit(rest[j]))
      fraction += rest[j++];
    rest.remove_prefix(j);
  }
  // Lower-cased, so "5K" and "5k" read alike.
  std::string suffix;
  for (char c : rest)
    suffix += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (digits == 0)
    return;
  if (suffix == "st" || suffix == "nd" || suffix == "rd" || suffix == "th") {
    split_into(ordinal(whole), out);
    return;
  }
  // Only a bare four-digit number from 1900 to 2099 is a year: "2025" is "twenty twenty five", but
  // "$2025" is "two thousand twenty five dollars".
  bool as_year = !dollars && fraction.empty() && digits == 4 && whole >= 1900 && whole <= 2099 &&
                 suffix.empty();
  split_into(as_year ? year(whole) : number_in_words(whole), out);
  if (!fraction.empty()) {
    out.emplace_back("point");
    for (char c : fraction)
      out.emplace_back(kSmall[static_cast<size_t>(c - '0')]);
  }
  if (suffix == "%")
    out.emplace_back("percent");
  else if (suffix == "k")
    out.emplace_back("thousand");
  else if (suffix == "m")
    out.emplace_back("million");
  else if (suffix == "x")
    out.emplace_back("times");
  // Comes after any scale word: "$5k" is "five thousand dollars".
  if (dollars)
    out.emplace_back(whole == 1 && fraction.empty() ? "dollar" : "dollars");
}

}  // namespace

// Takes off one scale after another, from the largest down, and words each multiplier by calling
// itself. 1,234,567 gives "one million", then "two hundred thirty four thousand", and the
// remaining 567 goes to below_thousand.
std::string number_in_words(uint64_t n) {
  if (n < 1000)
    return below_thousand(n);
  static const std::array<std::pair<uint64_t, const char*>, 4> kScales = {
      {{1'000'000'000'000ull, "trillion"},
       {1'000'000'000ull, "billion"},
       {1'000'000ull, "million"},
       {1'000ull, "thousand"}}};
  std::string out;
  for (auto [scale, name] : kScales) {
    if (n >= scale) {
      out += (out.empty() ? "" : " ") + number_in_words(n / scale) + " " + name;
      n %= scale;
    }
  }
  // A remainder of zero is left unsaid: 2000 is "two thousand".
  if (n != 0)
    out += " " + below_thousand(n);
  return out;
}

std::vector<std::string> spoken_words(std::string_view written) {
  // "José" is said as the recogniser spells it, "jose"; curly quotes become plain ones.
  const std::string folded_text = folded(written);
  // The views below point into folded_text, which therefore has to outlive them.
  std::string_view text = folded_text;
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    // A token runs to the next space; inside it, letters, digits and the signs of numbers.
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
      ++i;
    size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])))
      ++i;
    std::string_view token = text.substr(start, i - start);
    // Hyphens, slashes and the like separate words ("follow-up", "Q3/Q4").
    size_t j = 0;
    while (j < token.size()) {
      size_t k = j;
      // Points, commas, percent and dollar signs stay in the piece so that "$1,200.50" reaches
      // number_token whole.
      while (k < token.size() &&
             (is_letter(token[k]) || is_digit(token[k]) || token[k] == '\'' || token[k] == '.' ||
              token[k] == ',' || token[k] == '%' || token[k] == '$'))
        ++k;
      std::string_view part = token.substr(j, k - j);
      // Steps over the separator, which also guarantees progress when the piece is empty, as
      // between two hyphens.
      j = k + 1;
      // Trailing sentence punctuation and quotes go.
      while (!part.empty() && (part.back() == '.' || part.back() == ',' || part.back() == '\''))
        part.remove_suffix(1);
      // Only the edges are trimmed; the apostrophe inside "don't" survives.
      while (!part.empty() && (part.front() == '\'' || part.front() == '.' || part.front() == ','))
        part.remove_prefix(1);
      if (part.empty())
        continue;
      bool has_digit = false;
      for (char c : part)
        has_digit = has_digit || is_digit(c);
      if (has_digit) {
        number_token(part, out);
        continue;
      }
      std::string word;
      for (char c : part)
        if (is_letter(c) || c == '\'')
          word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else if (!word.empty() && (c == '.' || c == ',')) {
          out.push_back(word);  // "end.Next" typed without a space
          word.clear();
        }
      // Pieces made only of signs, such as a lone "%", leave no word.
      if (!word.empty())
        out.push_back(word);
    }
  }
  return out;
}

}  // namespace vantiro::service::talk

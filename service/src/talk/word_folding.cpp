#include "talk/word_folding.hpp"

#include <unicode/brkiter.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace vantiro::service::talk {
namespace {

bool plain_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}

// Transliterators and break iterators are not safe to share between threads; each thread
// makes its own once (the rules are read once per process by ICU itself).
const icu::Transliterator* to_ascii() {
  thread_local std::unique_ptr<icu::Transliterator> made = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(
        icu::Transliterator::createInstance("Latin-ASCII", UTRANS_FORWARD, status));
    return U_SUCCESS(status) ? std::move(t) : nullptr;
  }();
  return made.get();
}

icu::BreakIterator* word_breaks() {
  thread_local std::unique_ptr<icu::BreakIterator> made = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> b(
        icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    return U_SUCCESS(status) ? std::move(b) : nullptr;
  }();
  return made.get();
}

}  // namespace

std::string folded(std::string_view text) {
  if (plain_ascii(text)) {
    std::string out(text);
    for (auto& c : out)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  if (const icu::Transliterator* t = to_ascii())
    t->transliterate(u);
  u.foldCase();
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::vector<std::string> written_words(std::string_view text) {
  std::vector<std::string> out;
  icu::BreakIterator* breaks = word_breaks();
  if (breaks == nullptr)
    return out;
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  breaks->setText(u);
  int32_t start = breaks->first();
  for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE;
       start = end, end = breaks->next()) {
    // Spaces and punctuation are segments of their own, with no word status.
    if (breaks->getRuleStatus() == UBRK_WORD_NONE)
      continue;
    icu::UnicodeString piece = u.tempSubStringBetween(start, end);
    // "end.Next" typed without a space is one segment by the rules; two words to a reader.
    int32_t from = 0;
    for (int32_t i = 0; i <= piece.length(); ++i) {
      bool cut = i == piece.length() || (piece[i] == u'.' && i > 0 && i + 1 < piece.length() &&
                                         u_isalpha(piece[i - 1]) && u_isalpha(piece[i + 1]));
      if (!cut)
        continue;
      std::string word;
      piece.tempSubStringBetween(from, i).toUTF8String(word);
      // A closing quote or full stop the rules left on the word goes.
      while (!word.empty() && (word.back() == '\'' || word.back() == '.'))
        word.pop_back();
      if (!word.empty())
        out.push_back(std::move(word));
      from = i + 1;
    }
  }
  return out;
}

}  // namespace vantiro::service::talk

#pragma once
// Small text helpers shared by the analyses of what was said: words, stop words, stems,
// and turning recognised lower-case words into a sentence that reads well.
// Pure functions; any thread.
#include <string>
#include <string_view>
#include <vector>

namespace vantiro::service::talk {

// Lower-case words of letters, digits and inner apostrophes.
std::vector<std::string> words_of(std::string_view text);

bool is_stop_word(std::string_view word);

// A crude stem so that "budgets", "budget's" and "budget" match: plural and possessive
// endings go, and "ing"/"ed" on longer words.
std::string stem(std::string_view word);

// Stems of the words that carry meaning (not stop words, at least 3 letters).
std::vector<std::string> content_stems(std::string_view text);

// "i'll send maria the notes" -> "I'll send Maria the notes": first letter, the pronoun
// "I" and the given names capitalised. No full stop added.
std::string readable(std::string_view text, const std::vector<std::string>& names = {});

}  // namespace vantiro::service::talk

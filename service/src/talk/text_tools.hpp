#pragma once
// Small text helpers shared by the analyses of what was said: words, stop words, stems,
// and turning recognised lower-case words into a sentence that reads well.
// Pure functions; any thread.
#include <string>
#include <string_view>
#include <vector>

namespace vantiro::service::talk {

// Words of letters, digits and inner apostrophes, split at Unicode word boundaries and
// folded (see word_folding.hpp): "Zoë's plan" -> {"zoe's", "plan"}.
std::vector<std::string> words_of(std::string_view text);

bool is_stop_word(std::string_view word);

// The Snowball English stem of a folded word, so that "budgets", "budget's" and "budget"
// match, and "planning"/"plan", "shipped"/"ship".
std::string stem(std::string_view word);

// Stems of the words that carry meaning (not stop words, at least 3 letters).
std::vector<std::string> content_stems(std::string_view text);

// "i'll send maria the notes" -> "I'll send Maria the notes": first letter and the pronoun
// "I" capitalised, the given names' words as they are written ("jose" -> "José"). No full
// stop added.
std::string readable(std::string_view text, const std::vector<std::string>& names = {});

// 75.4 -> "1:15"; 3725 -> "1:02:05".
std::string clock_text(double seconds);

}  // namespace vantiro::service::talk

#pragma once
// Written text as the words a person says: folded to lower case ("José" -> "jose", see
// word_folding.hpp), numbers spelled out ("12%" ->
// "twelve percent", "$5" -> "five dollars", "2025" -> "twenty twenty five", "3.5" ->
// "three point five", "1st" -> "first"), hyphenated words split, other punctuation
// dropped; apostrophes inside words kept ("i'll"). Pure functions; any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantiro::service::talk {

std::vector<std::string> spoken_words(std::string_view text);

// 0 -> "zero", 42 -> "forty two", 1500000 -> "one million five hundred thousand".
std::string number_in_words(uint64_t n);

}  // namespace vantiro::service::talk

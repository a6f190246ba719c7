#pragma once
// Pronunciations, in the recogniser's phones, for words its dictionary lacks: the names
// and terms of a meeting ("okonkwo", "kubernetes"). flite's CMU lexicon answers the words
// it knows and its letter-to-sound rules the others; its phones are mapped to the acoustic
// model's (unstressed, "ax" as "AH").
// Any thread (calls into flite are serialised).
#include <string>

namespace vantiro::service::talk {

// "okonkwo" -> "AH K AA NG K W OW"; empty for a word of other letters than a-z and the
// apostrophe, or one whose phones the model does not have.
std::string flite_pronunciation(const std::string& word);

}  // namespace vantiro::service::talk

#pragma once
// The per-meeting language model: the meeting's own sentences (hints and screen text)
// with a few generic meeting phrases, as a small trigram model in ARPA text form (absolute
// discounting with back-off), to be mixed with the recogniser's stock model. With it the
// names, jargon and numbers of the meeting become words the recogniser expects.
// Pure functions; any thread.
#include <string>
#include <vector>

#include "talk/transcribe.hpp"

namespace vantiro::service::talk {

using Sentence = std::vector<std::string>;

// The meeting's sentences as spoken words (see spoken_text.hpp), then the generic phrases.
std::vector<Sentence> meeting_sentences(const Vocabulary& words);

// Every distinct word of the sentences, sorted.
std::vector<std::string> sentence_words(const std::vector<Sentence>& sentences);

// An ARPA model (unigrams to trigrams, with <s> and </s>) of the sentences. Empty
// sentences are skipped; with no words at all the model holds <s> and </s> only.
std::string arpa_model(const std::vector<Sentence>& sentences);

}  // namespace vantiro::service::talk

#pragma once
// PocketSphinx with its US English model, recognising 16 kHz mono speech segments into
// timed words with confidences (posterior probabilities from the word lattice). With a
// meeting model (ARPA text) it recognises with the stock model and the meeting's mixed;
// the meeting's words missing from the dictionary are added, spelled from known words
// (plurals, possessives, compounds) or else by flite (flite_pronouncer.hpp).
// One thread per recogniser; runs in vantiro-speech-worker (and in tests).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "talk/talk.hpp"
#include "vantiro/result.hpp"

namespace vantiro::service::talk {

struct SphinxModel {
  std::filesystem::path acoustic;    // folder of the acoustic model
  std::filesystem::path dictionary;  // pronunciations
  std::filesystem::path stock_lm;    // general language model (binary)
};

// The model Debian installs (pocketsphinx-en-us).
SphinxModel debian_sphinx_model();

// The share of the meeting model in the mixture.
inline constexpr float kMeetingModelWeight = 0.2f;

class SphinxRecogniser {
 public:
  // `meeting_arpa` empty: the stock model alone.
  static Result<SphinxRecogniser> create(const SphinxModel& model,
                                         const std::filesystem::path& meeting_arpa);
  SphinxRecogniser(SphinxRecogniser&&) noexcept;
  SphinxRecogniser& operator=(SphinxRecogniser&&) noexcept;
  ~SphinxRecogniser();

  // The words of one segment of speech, timed from `offset_s` (where the segment starts
  // in its track). Fillers and silences are left out.
  Result<std::vector<SpokenWord>> recognise(std::span<const int16_t> speech, double offset_s);

  // Words of the meeting model the dictionary could not spell (for diagnostics).
  const std::vector<std::string>& unspellable_words() const;

 private:
  struct State;
  explicit SphinxRecogniser(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The words of an ARPA model's unigram section (without <s>, </s>, <unk>).
std::vector<std::string> arpa_unigrams(const std::string& arpa_text);

}  // namespace vantiro::service::talk

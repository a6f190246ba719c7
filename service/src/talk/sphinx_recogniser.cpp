#include "talk/sphinx_recogniser.hpp"

#include <pocketsphinx.h>
#include <sphinxbase/logmath.h>
#include <sphinxbase/ngram_model.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "talk/flite_pronouncer.hpp"

namespace vantiro::service::talk {
namespace {

constexpr char kModelFolder[] = "/usr/share/pocketsphinx/model/en-us";
// Frames per second of the acoustic front end (its default -frate).
constexpr double kFramesPerSecond = 100;
// Weight of the language model against the acoustics, over the default (6.5). Measured
// with the meeting model mixed in and noise subtraction off (bench/content/speech.sh):
// 6.5 gives 0.42 word error, 7 gives 0.41, 8.5 gives 0.40, 9 gives 0.43 at two thirds of
// the cost of 6.5. Under 9 misheard cues cost action items (recall 0.57 at 7 against 0.86)
// or short sentences lose words (8.5); from 8 on the error swings by 0.04 between
// neighbouring weights.
constexpr char kLanguageWeight[] = "9";
// The front end's own noise subtraction smears clean, quiet speech: without it word error
// fell by a sixth (0.49 to 0.42 at weight 6.5) on meeting tracks, whose silence between
// turns is already found and skipped by voice activity before the recogniser sees it.
constexpr char kRemoveNoise[] = "no";
// Active HMMs and word exits per frame: caps that cut the search about in half on meeting
// speech with the same words found (measured with bench/content/speech.sh).
constexpr char kMaxHmmsPerFrame[] = "3000";
constexpr char kMaxWordsPerFrame[] = "5";

struct ConfigDeleter {
  void operator()(cmd_ln_t* c) const { cmd_ln_free_r(c); }
};
struct DecoderDeleter {
  void operator()(ps_decoder_t* d) const { ps_free(d); }
};
struct NgramDeleter {
  void operator()(ngram_model_t* m) const { ngram_model_free(m); }
};
struct SegDeleter {
  void operator()(ps_seg_t* s) const { ps_seg_free(s); }
};

std::string lookup(ps_decoder_t* ps, const std::string& word) {
  char* phones = ps_lookup_word(ps, word.c_str());
  if (phones == nullptr)
    return {};
  std::string out = phones;
  std::free(phones);
  return out;
}

bool voiceless_end(const std::string& phones) {
  size_t space = phones.rfind(' ');
  std::string last = phones.substr(space == std::string::npos ? 0 : space + 1);
  return last == "P" || last == "T" || last == "K" || last == "F" || last == "TH";
}

bool sibilant_end(const std::string& phones) {
  size_t space = phones.rfind(' ');
  std::string last = phones.substr(space == std::string::npos ? 0 : space + 1);
  return last == "S" || last == "Z" || last == "SH" || last == "ZH" || last == "CH" || last == "JH";
}

// A pronunciation for a word the dictionary lacks, made from words it has: "roadmaps"
// from "roadmap", "maria's" from "maria", "dashboard" from "dash" + "board".
std::string spell_from_known(ps_decoder_t* ps, const std::string& word) {
  auto with_s = [](const std::string& base) {
    return base + (sibilant_end(base) ? " IH Z" : voiceless_end(base) ? " S" : " Z");
  };
  if (word.size() > 3 && word.ends_with("'s"))
    if (auto base = lookup(ps, word.substr(0, word.size() - 2)); !base.empty())
      return with_s(base);
  if (word.size() > 3 && word.back() == 's') {
    if (auto base = lookup(ps, word.substr(0, word.size() - 1)); !base.empty())
      return with_s(base);
    if (word.ends_with("es"))
      if (auto base = lookup(ps, word.substr(0, word.size() - 2)); !base.empty())
        return with_s(base);
  }
  for (size_t cut = 3; cut + 3 <= word.size(); ++cut) {
    auto head = lookup(ps, word.substr(0, cut));
    if (head.empty())
      continue;
    if (auto tail = lookup(ps, word.substr(cut)); !tail.empty())
      return head + " " + tail;
  }
  return {};
}

bool is_filler(const char* word) {
  return word == nullptr || word[0] == '<' || word[0] == '[' || word[0] == '+';
}

std::string clean_word(const char* word) {
  std::string text = word;
  // Alternative pronunciations are spelled "word(2)".
  if (size_t paren = text.find('('); paren != std::string::npos)
    text.resize(paren);
  return text;
}

}  // namespace

struct SphinxRecogniser::State {
  std::unique_ptr<cmd_ln_t, ConfigDeleter> config;
  std::unique_ptr<ps_decoder_t, DecoderDeleter> decoder;
  std::vector<std::string> unspellable;
};

SphinxModel debian_sphinx_model() {
  std::filesystem::path folder = kModelFolder;
  return {folder / "en-us", folder / "cmudict-en-us.dict", folder / "en-us.lm.bin"};
}

std::vector<std::string> arpa_unigrams(const std::string& arpa_text) {
  std::vector<std::string> words;
  std::istringstream in(arpa_text);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.rfind("\\1-grams:", 0) == 0) {
      inside = true;
      continue;
    }
    if (!inside)
      continue;
    if (line.empty() || line[0] == '\\')
      break;
    std::istringstream fields(line);
    std::string prob, word;
    fields >> prob >> word;
    if (!word.empty() && word != "<s>" && word != "</s>" && word != "<unk>")
      words.push_back(word);
  }
  return words;
}

SphinxRecogniser::SphinxRecogniser(std::unique_ptr<State> state) : state_(std::move(state)) {}
SphinxRecogniser::SphinxRecogniser(SphinxRecogniser&&) noexcept = default;
SphinxRecogniser& SphinxRecogniser::operator=(SphinxRecogniser&&) noexcept = default;
SphinxRecogniser::~SphinxRecogniser() = default;

const std::vector<std::string>& SphinxRecogniser::unspellable_words() const {
  return state_->unspellable;
}

Result<SphinxRecogniser> SphinxRecogniser::create(const SphinxModel& model,
                                                  const std::filesystem::path& meeting_arpa) {
  auto state = std::make_unique<State>();
  // No -lm here: the models are set below, so that the big stock model is read once.
  state->config.reset(cmd_ln_init(
      nullptr, ps_args(), TRUE, "-hmm", model.acoustic.c_str(), "-dict", model.dictionary.c_str(),
      "-lw", kLanguageWeight, "-maxhmmpf", kMaxHmmsPerFrame, "-maxwpf", kMaxWordsPerFrame,
      "-bestpath", "yes", "-remove_noise", kRemoveNoise, "-logfn", "/dev/null", nullptr));
  if (!state->config)
    return make_error("the recogniser's settings were refused");
  state->decoder.reset(ps_init(state->config.get()));
  if (!state->decoder)
    return make_error("the recogniser's model could not be loaded");
  ps_decoder_t* ps = state->decoder.get();
  logmath_t* lmath = ps_get_logmath(ps);

  std::unique_ptr<ngram_model_t, NgramDeleter> stock(
      ngram_model_read(state->config.get(), model.stock_lm.c_str(), NGRAM_AUTO, lmath));
  if (!stock)
    return make_error("the recogniser's language model could not be loaded");
  if (meeting_arpa.empty()) {
    if (ps_set_lm(ps, "stock", stock.get()) < 0 || ps_set_search(ps, "stock") < 0)
      return make_error("the recogniser's language model was refused");
    return SphinxRecogniser(std::move(state));
  }

  std::ifstream file(meeting_arpa);
  std::stringstream text;
  text << file.rdbuf();
  if (!file)
    return make_error("the meeting's language model could not be read");
  for (const auto& word : arpa_unigrams(text.str())) {
    if (!lookup(ps, word).empty())
      continue;
    // Forms of known words first (their stress and vowels are the dictionary's own); then
    // flite, whose letter-to-sound rules spell any name rather than leave it unheard.
    std::string phones = spell_from_known(ps, word);
    if (phones.empty())
      phones = flite_pronunciation(word);
    if (!phones.empty())
      ps_add_word(ps, word.c_str(), phones.c_str(), FALSE);
    else
      state->unspellable.push_back(word);
  }
  std::unique_ptr<ngram_model_t, NgramDeleter> meeting(
      ngram_model_read(state->config.get(), meeting_arpa.c_str(), NGRAM_ARPA, lmath));
  if (!meeting)
    return make_error("the meeting's language model was refused");
  ngram_model_t* models[] = {stock.get(), meeting.get()};
  char stock_name[] = "stock";
  char meeting_name[] = "meeting";
  char* names[] = {stock_name, meeting_name};
  const float32 weights[] = {1.0f - kMeetingModelWeight, kMeetingModelWeight};
  // The set holds its own references to both models; ours go with the unique_ptrs.
  std::unique_ptr<ngram_model_t, NgramDeleter> mixed(
      ngram_model_set_init(state->config.get(), models, names, weights, 2));
  if (!mixed)
    return make_error("the language models could not be mixed");
  if (ps_set_lm(ps, "mixed", mixed.get()) < 0 || ps_set_search(ps, "mixed") < 0)
    return make_error("the mixed language model was refused");
  return SphinxRecogniser(std::move(state));
}

Result<std::vector<SpokenWord>> SphinxRecogniser::recognise(std::span<const int16_t> speech,
                                                            double offset_s) {
  ps_decoder_t* ps = state_->decoder.get();
  if (ps_start_utt(ps) < 0)
    return make_error("the recogniser did not start");
  if (ps_process_raw(ps, speech.data(), speech.size(), FALSE, TRUE) < 0) {
    ps_end_utt(ps);
    return make_error("the recogniser failed on the sound");
  }
  if (ps_end_utt(ps) < 0)
    return make_error("the recogniser failed on the sound");
  std::vector<SpokenWord> words;
  int32 score = 0;
  if (ps_get_hyp(ps, &score) == nullptr)
    return words;
  // Computing the hypothesis' posterior makes the lattice's word posteriors available.
  ps_get_prob(ps);
  logmath_t* lmath = ps_get_logmath(ps);
  for (ps_seg_t* seg = ps_seg_iter(ps); seg != nullptr; seg = ps_seg_next(seg)) {
    const char* word = ps_seg_word(seg);
    if (is_filler(word))
      continue;
    int start = 0, end = 0;
    ps_seg_frames(seg, &start, &end);
    int32 ascr = 0, lscr = 0, lback = 0;
    double posterior = logmath_exp(lmath, ps_seg_prob(seg, &ascr, &lscr, &lback));
    words.push_back({clean_word(word), offset_s + start / kFramesPerSecond,
                     offset_s + (end + 1) / kFramesPerSecond, std::clamp(posterior, 0.0, 1.0)});
  }
  return words;
}

}  // namespace vantiro::service::talk

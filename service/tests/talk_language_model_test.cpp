// The per-meeting language model: spoken forms of written text, a well-formed ARPA model
// whose probabilities add up, accepted by PocketSphinx and mixed with the stock model.
#include <gtest/gtest.h>

#include <sphinxbase/logmath.h>
#include <sphinxbase/ngram_model.h>

#include <filesystem>
#include <fstream>

#include "talk/flite_pronouncer.hpp"
#include "talk/language_model.hpp"
#include "talk/sphinx_recogniser.hpp"
#include "talk/spoken_text.hpp"
#include "util/files.hpp"

namespace {

using namespace vantiro::service::talk;
namespace fs = std::filesystem;

std::string spoken(const std::string& text) {
  std::string out;
  for (const auto& w : spoken_words(text))
    out += (out.empty() ? "" : " ") + w;
  return out;
}

TEST(SpokenText, NumbersAndSignsAreSaidAsWords) {
  const std::pair<const char*, const char*> cases[] = {
      {"Q3 revenue up 12%", "q three revenue up twelve percent"},
      {"$5 a seat", "five dollars a seat"},
      {"$1", "one dollar"},
      {"3.5 million", "three point five million"},
      {"In 2025.", "in twenty twenty five"},
      {"2008", "two thousand eight"},
      {"the 1st and 21st", "the first and twenty first"},
      {"1,500 users", "one thousand five hundred users"},
      {"Follow-up: I'll send it.", "follow up i'll send it"},
      {"10k visits", "ten thousand visits"},
      {"Survey: onboarding is too slow", "survey onboarding is too slow"},
      {"'quoted' words", "quoted words"},
      // Names as the recogniser's dictionary spells them, whole.
      {"José Álvarez, Zoë Müller", "jose alvarez zoe muller"},
      {"Bj\xC3\xB6rn\xE2\x80\x99s Stra\xC3\x9F"
       "e in \xC5\x81\xC3\xB3"
       "d\xC5\xBA",
       "bjorn's strasse in lodz"},
  };
  for (auto [text, said] : cases)
    EXPECT_EQ(spoken(text), said) << text;
  EXPECT_EQ(number_in_words(0), "zero");
  EXPECT_EQ(number_in_words(115), "one hundred fifteen");
  EXPECT_EQ(number_in_words(1'000'042), "one million forty two");
}

TEST(MeetingSentences, HintsAndScreensBecomeSentencesBeforeTheGenericPhrases) {
  Vocabulary words;
  words.title = "Q3 planning";
  words.participants = {"Maria Lopez"};
  words.screen_text = {"Revenue up 12%. Costs down"};
  auto sentences = meeting_sentences(words);
  ASSERT_GE(sentences.size(), 4u + 15u);
  EXPECT_EQ(sentences[0], (Sentence{"q", "three", "planning"}));
  EXPECT_EQ(sentences[1], (Sentence{"maria", "lopez"}));
  EXPECT_EQ(sentences[2], (Sentence{"revenue", "up", "twelve", "percent"}));
  EXPECT_EQ(sentences[3], (Sentence{"costs", "down"}));
  auto all = sentence_words(sentences);
  for (const char* cue : {"i'll", "friday", "follow", "let's", "need", "week"})
    EXPECT_TRUE(std::binary_search(all.begin(), all.end(), cue)) << cue;
}

class ArpaFile : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = vantiro::service::TempDir::create(fs::temp_directory_path(), "lm-test-");
    ASSERT_TRUE(dir);
    dir_.emplace(std::move(*dir));
  }
  fs::path write(const std::string& text) {
    fs::path file = dir_->path() / "meeting.arpa";
    std::ofstream(file) << text;
    return file;
  }
  std::optional<vantiro::service::TempDir> dir_;
};

TEST_F(ArpaFile, CountsAreListedAndEachHistorySumsToOne) {
  std::string arpa = arpa_model({{"send", "budget"}, {"send", "roadmap"}, {"send", "budget"}});
  EXPECT_NE(arpa.find("\\data\\\nngram 1=5\nngram 2=5\nngram 3=4\n"), std::string::npos) << arpa;
  EXPECT_NE(arpa.find("\\end\\"), std::string::npos);
  EXPECT_EQ(arpa_unigrams(arpa), (std::vector<std::string>{"budget", "roadmap", "send"}));

  logmath_t* lmath = logmath_init(1.0001, 0, 0);
  ngram_model_t* model = ngram_model_read(nullptr, write(arpa).c_str(), NGRAM_ARPA, lmath);
  ASSERT_NE(model, nullptr);
  const char* vocabulary[] = {"send", "budget", "roadmap", "</s>"};
  auto total = [&](std::vector<const char*> history) {
    double sum = 0;
    for (const char* w : vocabulary) {
      std::vector<const char*> words{w};
      words.insert(words.end(), history.rbegin(), history.rend());
      sum += logmath_exp(lmath, ngram_prob(model, words.data(), static_cast<int32>(words.size())));
    }
    return sum;
  };
  EXPECT_NEAR(total({"<s>"}), 1.0, 0.01);
  EXPECT_NEAR(total({"send"}), 1.0, 0.01);
  EXPECT_NEAR(total({"<s>", "send"}), 1.0, 0.01);
  EXPECT_NEAR(total({"budget", "send"}), 1.0, 0.01);  // unseen history backs off
  // "budget" follows "send" twice as often as "roadmap".
  const char* budget[] = {"budget", "send"};
  const char* roadmap[] = {"roadmap", "send"};
  EXPECT_GT(ngram_prob(model, budget, 2), ngram_prob(model, roadmap, 2));
  ngram_model_free(model);
  logmath_free(lmath);
}

TEST_F(ArpaFile, AnEmptyMeetingStillMakesAModel) {
  std::string arpa = arpa_model({{}, {}});
  EXPECT_NE(arpa.find("ngram 1=2"), std::string::npos) << arpa;
}

TEST_F(ArpaFile, PocketSphinxMixesItWithTheStockModelAndLearnsNewWords) {
  Vocabulary words;
  words.screen_text = {"Onboarding roadmaps with Okonkwo", "Xqzt",
                       "\xCE\xA9\xCE\x9C\xCE\x95\xCE\x93\xCE\x91"};
  fs::path file = write(arpa_model(meeting_sentences(words)));
  auto recogniser = SphinxRecogniser::create(debian_sphinx_model(), file);
  ASSERT_TRUE(recogniser) << recogniser.error();
  // "onboarding" and "roadmaps" are spelled from known words, names and made-up terms
  // ("okonkwo", "xqzt") by letter-to-sound rules; a word in Greek letters cannot be.
  EXPECT_EQ(recogniser->unspellable_words(),
            (std::vector<std::string>{"\xCF\x89\xCE\xBC\xCE\xB5\xCE\xB3\xCE\xB1"}));
}

TEST(FlitePronouncer, NamesGetTheModelsPhones) {
  const std::pair<const char*, const char*> cases[] = {
      {"okonkwo", "AH K AA NG K W OW"},  // letter-to-sound: schwa as the model's AH
      {"jose", "HH OW Z EY"},            // from flite's lexicon
      {"meeting", "M IY T IH NG"},
      {"caf\xC3\xA9", ""},  // not folded: not a word of the model's letters
      {"", ""},
  };
  for (auto [word, phones] : cases)
    EXPECT_EQ(flite_pronunciation(word), phones) << word;
}

}  // namespace

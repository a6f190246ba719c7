// What reaches the talk slides: only sentences heard surely, in the screens' wording where
// a screen said the same, owners spelled as the meeting knows them, key points apart from
// the items, and no topic slides that repeat a recording's one screen.
#include <gtest/gtest.h>

#include "deck/talk_content.hpp"
#include "talk/confidence.hpp"
#include "talk/screen_grounding.hpp"
#include "talk/text_tools.hpp"

namespace {

using namespace vantiro::service;
using namespace vantiro::service::talk;

const std::string kEmDash = " \xE2\x80\x94 ";

// Words heard with the given confidences (0.95 unless listed: heard surely).
Utterance heard(const std::string& text, double at_s, Side side = Side::kOthers,
                std::vector<double> confidences = {}) {
  Utterance u;
  u.side = side;
  u.start_s = at_s;
  u.end_s = at_s + 4;
  u.text = text;
  double sum = 0;
  auto words = words_of(text);
  for (size_t i = 0; i < words.size(); ++i) {
    double c = i < confidences.size() ? confidences[i] : 0.95;
    u.words.push_back({words[i], at_s + 0.3 * static_cast<double>(i),
                       at_s + 0.3 * static_cast<double>(i + 1), c});
    sum += c;
  }
  u.confidence = words.empty() ? 0 : sum / static_cast<double>(words.size());
  return u;
}

RecordingScan screens_shown(std::vector<TimeSpan> spans) {
  RecordingScan scan{true, 600, {}};
  for (const auto& span : spans)
    scan.screens.push_back(FoundScreen{{span}, DeckPicture{"png", 16, 9}});
  return scan;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines)
    out += l + " | ";
  return out;
}

TEST(ScreenGrounding, ASentenceSayingAShownLineTakesItsWordingOnlyAroundThatTime) {
  const std::vector<ScreenLine> lines = {
      {"Finance reviews the hiring plan", 100, 160},
      {"Sales shares the updated forecast", 100, 160},
      {"Supplier prices may rise in the spring", 0, 60},
  };
  struct Case {
    const char* said;
    double at_s;
    const char* want;  // nullptr: no line
  };
  const Case cases[] = {
      {"finance will review the hiring plan", 130, "Finance reviews the hiring plan"},
      {"so sales is sharing the forecast that was updated", 150,
       "Sales shares the updated forecast"},
      // Long after the screen was shown: not about it.
      {"finance will review the hiring plan", 400, nullptr},
      // One word in common is not the same line.
      {"the plan is good", 130, nullptr},
      {"prices rise in spring for the supplier", 70, "Supplier prices may rise in the spring"},
  };
  for (const auto& c : cases) {
    auto line = grounded_line(c.said, c.at_s, lines);
    if (c.want == nullptr)
      EXPECT_FALSE(line) << c.said << " -> " << line.value_or("");
    else
      EXPECT_EQ(line.value_or("(none)"), c.want) << c.said;
  }
}

TEST(ScreenGrounding, OnlyAListLineWordsAnItem) {
  struct Case {
    const char* line;
    bool item;
  };
  const Case cases[] = {
      {"Finance reviews the hiring plan", true},
      {"Ask Priya about the API keys", true},  // names and acronyms are not title case
      {"Move billing to the new platform - owner Sam", true},
      {"Pricing Review for the Enterprise Tier", false},  // a title left among the lines
      {"Half of the pilots stalled at setup \xE2\x80\x94 Dana Whitfield", false},
      {"Half of the pilots stalled at setup - Dana Whitfield", false},
      {"\xE2\x80\x9CWe lost them at the invite step\xE2\x80\x9D", false},
      {"\"Setup takes too long\"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(words_an_item(c.line), c.item) << c.line;
}

TEST(ScreenGrounding, NamesShownInSentencesNotTitlesOrMonths) {
  const std::vector<ScreenLine> lines = {
      {"Owner of the launch plan: Grace Okonkwo", 0, 10},
      {"Pilot call with Contoso in March", 0, 10},
      {"Product Roadmap For The Year", 0, 10},  // title case: every word looks like a name
      {"Review the draft with Zoë on Friday", 0, 10},
  };
  EXPECT_EQ(names_on_screens(lines),
            (std::vector<std::string>{"Grace", "Okonkwo", "Contoso", "Zoë"}));
}

TEST(TalkSlides, AnUnsureSentenceStaysOffTheSlidesAndTheNotesGiveItsTerms) {
  const std::string misheard = "we might the the i'm on call the fleet sandpaper eating breaks";
  const std::string clear = "the onboarding survey shows customers want shorter onboarding";
  Transcript t;
  t.utterances = {heard(misheard, 10, Side::kOthers,
                        {0.9, 0.2, 0.1, 0.3, 0.9, 0.8, 0.9, 0.2, 0.9, 0.1, 0.9, 0.9}),
                  heard(clear, 20), heard("onboarding customers drop off at the payment step", 30)};
  MeetingContent content;
  DeckRequest request;
  add_talk(content, t, request, RecordingScan{false, 60, {}}, Vocabulary{});
  std::string on_slides = joined(content.key_points);
  for (const auto& topic : content.topics)
    on_slides += topic.title + " | " + joined(topic.bullets);
  EXPECT_EQ(on_slides.find("sandpaper"), std::string::npos) << on_slides;
  EXPECT_NE(on_slides.find("shorter onboarding"), std::string::npos) << on_slides;
  std::string notes = content.notes_for(0, 60);
  EXPECT_EQ(notes.find("Others: We might"), std::string::npos) << notes;
  EXPECT_NE(notes.find("Others discussed:"), std::string::npos) << notes;
}

TEST(TalkSlides, AnItemHeardUnsurelyIsShownInTheScreensWordsOrNotAtAll) {
  MeetingContent content;
  content.screens = {ScreenWords{"Next Steps", {"Finance reviews the hiring plan"}}};
  Transcript t;
  // "maria will review the hiring plan with finance by friday", half misheard (its
  // deadline too: "by" barely heard).
  t.utterances = {
      heard("maria will review the hiring plan with fine ants by friday", 130, Side::kOthers,
            {0.9, 0.9, 0.6, 0.3, 0.8, 0.9, 0.2, 0.1, 0.1, 0.1, 0.9}),
      // Unsure and shown nowhere: no item.
      heard("i'll clean the fleet sandpaper eating by monday", 140, Side::kYou,
            {0.9, 0.3, 0.2, 0.1, 0.2, 0.1, 0.8, 0.9}),
  };
  DeckRequest request;
  request.participants = "Maria Lopez";
  add_talk(content, t, request, screens_shown({{100, 160}}), Vocabulary{});
  ASSERT_EQ(content.action_items.size(), 1u) << joined(content.action_items);
  EXPECT_EQ(content.action_items[0], "Finance reviews the hiring plan" + kEmDash + "Maria Lopez");

  // A screen's title names a subject, not a commitment: no item takes its wording.
  MeetingContent titled;
  titled.screens = {ScreenWords{"Release Train Status", {"Build times dropped"}}};
  Transcript start;
  start.utterances = {heard("we will check the release train status notes", 10, Side::kOthers,
                            {0.9, 0.9, 0.9, 0.3, 0.2, 0.2, 0.1, 0.1})};
  add_talk(titled, start, request, screens_shown({{0, 60}}), Vocabulary{});
  EXPECT_TRUE(titled.action_items.empty()) << joined(titled.action_items);
}

TEST(TalkSlides, AnItemIsJudgedByTheWordsItsLineRepeats) {
  struct Case {
    const char* said;
    Side side;
    std::vector<double> confidences;
    const char* want;  // nullptr: no item on the slide
  };
  const Case cases[] = {
      // Fillers and the cue barely heard, the line itself heard surely.
      {"uh so we need to renew the build certificates by friday",
       Side::kOthers,
       {0.1, 0.2, 0.3, 0.4, 0.6, 0.95, 0.9, 0.9, 0.95, 0.9, 0.9},
       "Renew the build certificates \xE2\x80\x94 by Friday"},
      // The action's words doubtful: no item, however sure the rest.
      {"i'll renew the build certificates by friday",
       Side::kYou,
       {0.95, 0.95, 0.95, 0.3, 0.4, 0.95, 0.95},
       nullptr},
      // Every word sure, but the line stops where no sentence can: misheard.
      {"i'll update the capacity she before monday",
       Side::kYou,
       {0.95, 0.95, 0.95, 0.95, 0.95, 0.95, 0.95},
       nullptr},
  };
  for (const auto& c : cases) {
    Transcript t;
    t.utterances = {heard(c.said, 30, c.side, c.confidences)};
    MeetingContent content;
    add_talk(content, t, DeckRequest{}, RecordingScan{false, 60, {}}, Vocabulary{});
    if (c.want == nullptr)
      EXPECT_TRUE(content.action_items.empty()) << c.said << ": " << joined(content.action_items);
    else
      EXPECT_EQ(joined(content.action_items), std::string(c.want) + " | ") << c.said;
  }
}

TEST(TalkSlides, AQuoteOrATitleAmongAScreensLinesNeverWordsAnItem) {
  // Heard unsurely: only a screen's wording could bring it to the slide.
  const Utterance said =
      heard("we need to follow up on half of the pilots that stalled at setup", 30, Side::kOthers,
            {0.9, 0.9, 0.9, 0.3, 0.2, 0.9, 0.2, 0.9, 0.9, 0.2, 0.9, 0.2, 0.9, 0.2});
  struct Case {
    const char* line;
    const char* want;  // the Action Items slide's lines, joined
  };
  const Case cases[] = {
      {"Half of the pilots stalled at setup \xE2\x80\x94 Dana Whitfield", ""},
      {"Half of the Pilots Stalled at Setup", ""},
      // The same said beside a line of a list: the list's wording is the item.
      {"Follow up on half of the stalled pilots", "Follow up on half of the stalled pilots | "},
  };
  for (const auto& c : cases) {
    MeetingContent content;
    content.screens = {ScreenWords{"Pilot Review", {c.line}}};
    Transcript t;
    t.utterances = {said};
    add_talk(content, t, DeckRequest{}, screens_shown({{0, 60}}), Vocabulary{});
    EXPECT_EQ(joined(content.action_items), c.want) << c.line;
  }
}

TEST(TalkSlides, KeyPointsLeaveTheItemsToTheirSlide) {
  Transcript t;
  t.utterances = {
      heard("the onboarding survey shows customers want a shorter onboarding flow", 10),
      heard("maria will simplify the onboarding form for customers by friday", 20),
      heard("customers drop off at the payment step of the onboarding flow", 30),
  };
  MeetingContent content;
  DeckRequest request;
  request.participants = "Maria Lopez";
  add_talk(content, t, request, RecordingScan{false, 60, {}}, Vocabulary{});
  ASSERT_EQ(content.action_items.size(), 1u);
  EXPECT_EQ(content.action_items[0],
            "Simplify the onboarding form for customers" + kEmDash + "Maria Lopez, by Friday");
  EXPECT_EQ(joined(content.key_points).find("simplify"), std::string::npos)
      << joined(content.key_points);
  EXPECT_FALSE(content.key_points.empty());
}

TEST(TalkSlides, AOneScreenRecordingGetsNoTopicSlideRepeatingItsScreen) {
  MeetingContent content;
  content.screens = {ScreenWords{
      "Quarterly Budget Review",
      {"Revenue grew twelve percent over plan", "Marketing spend stayed under budget"}}};
  Transcript t;
  t.utterances = {
      heard("revenue grew twelve percent over plan in the quarterly budget", 10),
      heard("marketing spend stayed under budget for the quarterly review", 20),
      heard("revenue and marketing budget numbers look good for the quarterly plan", 30),
  };
  add_talk(content, t, DeckRequest{}, screens_shown({{0, 60}}), Vocabulary{});
  for (const auto& topic : content.topics)
    ADD_FAILURE() << "topic repeating the screen: " << topic.title << ": " << joined(topic.bullets);
  // The same talk without a screen makes its topic slide.
  MeetingContent sound_only;
  add_talk(sound_only, t, DeckRequest{}, RecordingScan{false, 60, {}}, Vocabulary{});
  EXPECT_FALSE(sound_only.topics.empty());
}

TEST(TalkSlides, OwnersAreNamesTheScreensShowSpelledAsShown) {
  MeetingContent content;
  content.screens = {ScreenWords{"Next Steps", {"Pilot review with Okonkwo and the team"}}};
  Transcript t;
  t.utterances = {heard("okonkwo will send the pilot contract to legal by friday", 30)};
  add_talk(content, t, DeckRequest{}, screens_shown({{0, 60}}), Vocabulary{});
  ASSERT_EQ(content.action_items.size(), 1u);
  EXPECT_EQ(content.action_items[0],
            "Send the pilot contract to legal" + kEmDash + "Okonkwo, by Friday");
}

}  // namespace

// Action items from what was said: cues against decoys, owner, due time, the item's text.
#include <gtest/gtest.h>

#include "talk/action_items.hpp"
#include "talk/text_tools.hpp"

namespace {

using namespace vantiro::service::talk;

// Builds utterances by hand and checks what action_item_in makes of them: whether an item comes
// back at all, then its owner, due phrase, cleaned text and the indices of the words it shows.
// said gives every word one confidence, while heard takes one for each word, for the cases where
// only part of a sentence was caught. Most tests walk a table of phrases and stream the phrase on
// failure, so a failing row names itself. The last test runs a whole transcript through
// find_action_items, where repeats are merged and the finished lines are formatted.
const std::vector<std::string> kPeople = {"Maria Lopez", "David Chen"};

// The defaults describe a clear sentence from the other side of the call, so a test names only
// what it varies. The text is stored as given, while the word list comes from words_of; both
// therefore hold the same words in the same order, which the shown_words test depends on.
Utterance said(const std::string& text, Side side = Side::kOthers, double confidence = 0.8,
               double at_s = 10) {
  Utterance u;
  u.side = side;
  u.start_s = at_s;
  u.end_s = at_s + 3;
  u.text = text;
  u.confidence = confidence;
  // Every word gets the same time span and the utterance's own confidence, so a cue's mean equals
  // the sentence's mean. Cases that need the two to differ use heard instead.
  for (const auto& w : words_of(text))
    u.words.push_back({w, at_s, at_s + 0.3, confidence});
  return u;
}

struct Case {
  const char* text;
  bool item;
};

// Many decoys reuse a cue's own words: "i will write the summary" is an item but "the campaign
// will start in october" is not, and "before thursday" makes one while "we usually send the report
// by friday" does not. A cue added to the detector has to keep both groups right.
TEST(ActionItems, CuesMakeItemsAndDecoysDoNot) {
  const Case cases[] = {
      {"maria will send the budget by friday", true},
      {"i'll update the roadmap", true},
      {"i will write the summary", true},
      {"let's follow up with legal next week", true},
      {"action item review the contract", true},
      {"we need to finish the checklist", true},
      {"david needs to check the hiring plan", true},
      {"so um the draft goes out before thursday", true},  // a deadline alone
      {"please send the slides by the end of the month", true},
      {"can you set up the pilot call before wednesday", true},  // a request
      {"could you please review the runbook", true},
      {"david please update the capacity sheet before monday", true},
      {"let's have maria draft the launch plan", true},
      {"maria is going to draft the launch plan next week", true},
      {"we talked about sending it last week", false},
      {"did you already follow up with the agency", false},
      {"will you send the notes", false},  // a question
      {"i already sent the report", false},
      {"i followed up with them on monday", false},
      {"let's not change the pricing", false},
      {"we do not need to change the plan", false},
      {"we don't need to meet again", false},
      {"the campaign will start in october", false},  // "will" without a person
      {"revenue grew twelve percent in the third quarter", false},
      {"as we said last quarter we will hire two people", false},
      // A time without a cue or a deadline is a plan nobody took on.
      {"two engineers start next month", false},
      {"the new office opens tomorrow", false},
      {"the survey closes this afternoon", false},
      // A question about the past, a habit, a report of what was done.
      {"did anyone follow up on the tender", false},
      {"can you already tell us what happened", false},
      {"we usually send the report by friday", false},
      {"we review the forecast every friday morning by noon", false},
      {"we agreed to update the release notes every monday", false},
      {"we shipped the dashboard beta by friday", false},
      {"i finished the database part before tuesday", false},
      // Steering the meeting is no commitment.
      {"let's start with the release train", false},
      {"morning everyone let's keep this short today", false},
  };
  // Comparing has_value() with the expected flag catches a missed item and a false one alike, and
  // EXPECT lets the remaining rows run after a failure.
  for (const auto& c : cases)
    EXPECT_EQ(action_item_in(said(c.text), kPeople).has_value(), c.item) << c.text;
}

TEST(ActionItems, OwnerIsTheNamedPersonOrYouOnTheMicrophone) {
  struct OwnerCase {
    const char* text;
    Side side;
    // A full name from kPeople even when only one part of it was said, "You" for the viewer, or
    // empty when an item exists but nobody can be named.
    const char* owner;
  };
  // The side decides what "i" and "you" mean, so some sentences appear twice. "can you set up the
  // pilot call" belongs to "You" when the others say it and to nobody when the viewer does; "i'll
  // update the roadmap" is the reverse. A name called out wins over "you", as in "david could
  // you".
  const OwnerCase cases[] = {
      {"maria will send the budget", Side::kOthers, "Maria Lopez"},
      {"david needs to check the plan", Side::kYou, "David Chen"},
      {"action item for david review the contract", Side::kOthers, "David Chen"},
      {"i'll update the roadmap", Side::kYou, "You"},
      {"i will update the roadmap", Side::kYou, "You"},
      {"i'll update the roadmap", Side::kOthers, ""},  // someone on the call: not known
      {"let's follow up with legal", Side::kYou, ""},
      {"we need to finish the checklist", Side::kYou, ""},
      // Asked of the viewer from the other side, or of the person called by name.
      {"can you set up the pilot call", Side::kOthers, "You"},
      {"can you set up the pilot call", Side::kYou, ""},
      {"david please update the capacity sheet", Side::kOthers, "David Chen"},
      {"david could you update the capacity sheet", Side::kYou, "David Chen"},
      {"action item david will review the runbook", Side::kOthers, "David Chen"},
      {"let's have maria draft the launch plan", Side::kYou, "Maria Lopez"},
      {"maria is going to draft the launch plan", Side::kYou, "Maria Lopez"},
      {"lopez will send the budget", Side::kOthers, "Maria Lopez"},  // a family name
  };
  for (const auto& c : cases) {
    auto item = action_item_in(said(c.text, c.side), kPeople);
    // ASSERT, because the item is dereferenced next; it ends the whole test, so rows after a
    // missing item are not run.
    ASSERT_TRUE(item) << c.text;
    EXPECT_EQ(item->owner, c.owner) << c.text;
    // The side is that of the speaker, whoever ends up owning the item.
    EXPECT_EQ(item->side, c.side);
  }
}

// A sentence is split into parts: from "maria will send the budget to finance by friday" the owner
// and cue "maria will" are dropped, "by friday" moves to due as "by Friday", and the rest is
// capitalised as "Send the budget to finance".
TEST(ActionItems, DueIsTheDeadlineAsSaidAndLeavesTheText) {
  struct DueCase {
    const char* text;
    // Keeps the leading "by" or "before" only if it was said; empty when there is no deadline.
    const char* due;
    const char* item_text;
  };
  // The last row has opening fillers that must go, and a name inside the action: Maria is the one
  // being asked, so she stays in the text and gets her capital back.
  const DueCase cases[] = {
      {"maria will send the budget to finance by friday", "by Friday",
       "Send the budget to finance"},
      {"let's follow up with the security team next week", "next week",
       "Follow up with the security team"},
      {"i will prepare the proposal by the end of the month", "by the end of the month",
       "Prepare the proposal"},
      {"we need to finalize the checklist this afternoon", "this afternoon",
       "Finalize the checklist"},
      {"action item for david review the cloud contract before thursday", "before Thursday",
       "Review the cloud contract"},
      {"i'll update the roadmap", "", "Update the roadmap"},
      {"i will prepare the proposal the end of the month", "the end of the month",
       "Prepare the proposal"},
      {"okay so i'll ask maria about the numbers tomorrow", "tomorrow",
       "Ask Maria about the numbers"},
  };
  for (const auto& c : cases) {
    auto item = action_item_in(said(c.text, Side::kYou), kPeople);
    ASSERT_TRUE(item) << c.text;
    EXPECT_EQ(item->due, c.due) << c.text;
    EXPECT_EQ(item->text, c.item_text) << c.text;
  }
}

// The two calls differ only in confidence, so the cutoff lies somewhere between 0.1 and 0.5; its
// exact value is not pinned here.
TEST(ActionItems, TooUncertainSpeechIsNoItem) {
  EXPECT_TRUE(action_item_in(said("i'll update the roadmap", Side::kYou, 0.5), kPeople));
  EXPECT_FALSE(action_item_in(said("i'll update the roadmap", Side::kYou, 0.1), kPeople));
}

// The same words with each word's own confidence: "need/0.03" is a different word misheard.
Utterance heard(std::vector<std::pair<const char*, double>> words, Side side = Side::kOthers) {
  Utterance u;
  u.side = side;
  u.start_s = 10;
  u.end_s = 13;
  double sum = 0;
  for (const auto& [text, confidence] : words) {
    // The std::string is needed for the concatenation, as two C strings cannot be added. The space
    // goes before each word but the first, so the text splits back into the same words.
    u.text += (u.text.empty() ? "" : " ") + std::string(text);
    u.words.push_back({text, 10, 10.3, confidence});
    sum += confidence;
  }
  // The list must hold at least one word, since the mean divides by its size.
  u.confidence = sum / static_cast<double>(words.size());
  return u;
}

// The sentence's mean must not rescue a bad cue. The first case averages 4.06 / 7 = 0.58, above
// the 0.5 accepted in the test before, yet "need to" averages only 0.085, so there is no item.
TEST(ActionItems, ACueBarelyHeardIsNoCue) {
  // Recognised from "we do not need to change the pricing": the cue is the unsure part.
  EXPECT_FALSE(action_item_in(heard({{"we", 1.0},
                                     {"all", 0.84},
                                     {"need", 0.03},
                                     {"to", 0.14},
                                     {"change", 0.5},
                                     {"the", 0.65},
                                     {"pricing", 0.9}}),
                              kPeople));
  // From "yes, I followed up with them on Monday".
  EXPECT_FALSE(action_item_in(
      heard({{"yes", 0.59}, {"let's", 0.01}, {"all", 0.94}, {"go", 0.13}, {"monday", 0.98}},
            Side::kYou),
      kPeople));
  // The same cues heard clearly are items; a partly unsure cue counts by its mean.
  EXPECT_TRUE(action_item_in(heard({{"we", 1.0},
                                    {"all", 0.84},
                                    {"need", 0.7},
                                    {"to", 0.6},
                                    {"change", 0.5},
                                    {"the", 0.65},
                                    {"pricing", 0.9}}),
                             kPeople));
  // "action" alone is doubtful at 0.22, but with "item" at 1.0 the pair averages 0.61 and the cue
  // stands.
  auto item = action_item_in(heard({{"action", 0.22},
                                    {"item", 1.0},
                                    {"for", 1.0},
                                    {"david", 1.0},
                                    {"review", 0.3},
                                    {"the", 0.5},
                                    {"contract", 0.96}}),
                             kPeople);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->owner, "David Chen");
  // An unsure cue with a deadline said is still an item, by its deadline, without owner.
  item = action_item_in(heard({{"maria", 0.1},
                               {"will", 0.2},
                               {"send", 0.9},
                               {"the", 0.8},
                               {"budget", 0.9},
                               {"by", 0.9},
                               {"friday", 1.0}}),
                        kPeople);
  // "maria will" averages 0.15 and fails as a cue, while "by friday" averages 0.95 and carries the
  // item alone. The name was heard at 0.1, so it must not become the owner.
  ASSERT_TRUE(item);
  EXPECT_EQ(item->due, "by Friday");
  EXPECT_EQ(item->owner, "");
}

// The words a slide repeats are the ones whose hearing is judged; the cue and the fillers
// around them are not on the slide.
TEST(ActionItems, TheLineKnowsWhichHeardWordsItRepeats) {
  struct WordsCase {
    const char* text;
    Side side;
    const char* shown;  // the utterance's words at ActionItem::shown_words, joined
  };
  // In the first row the indices are 2, 4, 5, 6, 7 and 8: "um", "so" and "will" are skipped. The
  // deadline counts as shown although it is cut from the item's text. "i'll" is cue and owner in
  // one word, so it is kept only where it stands for "You".
  const WordsCase cases[] = {
      {"um so maria will send the budget by friday", Side::kOthers,
       "maria send the budget by friday"},
      // The name called on owns the item.
      {"david please update the sheet before monday", Side::kOthers,
       "david update the sheet before monday"},
      // "I'll" names the viewer on the microphone; from the others it names nobody shown.
      {"i'll fix the alert routing", Side::kYou, "i'll fix the alert routing"},
      {"i'll fix the alert routing", Side::kOthers, "fix the alert routing"},
      {"can you set up the pilot call", Side::kOthers, "you set up the pilot call"},
      {"action item for maria review the runbook", Side::kOthers, "maria review the runbook"},
      {"we need to book the load tests next week", Side::kOthers, "book the load tests next week"},
  };
  for (const auto& c : cases) {
    Utterance u = said(c.text, c.side);
    auto item = action_item_in(u, kPeople);
    ASSERT_TRUE(item) << c.text;
    std::string shown;
    for (size_t i : item->shown_words) {
      // Checked before the lookup below, so a wrong index fails the test and does not read past
      // the words.
      ASSERT_LT(i, u.words.size()) << c.text;
      shown += (shown.empty() ? "" : " ") + u.words[i].text;
    }
    EXPECT_EQ(shown, c.shown) << c.text;
  }
  // Words that do not match the text (written text): nothing to point at.
  Utterance written = said("maria will send the budget by friday");
  // Leaves eight words against nine in the text, so positions can no longer be matched. The item
  // is still found from the text; an empty shown_words then means unknown, not that no words were
  // repeated.
  written.words.pop_back();
  auto item = action_item_in(written, kPeople);
  ASSERT_TRUE(item);
  EXPECT_TRUE(item->shown_words.empty());
}

TEST(ActionItems, AccentedNamesOwnTheirItemsWholeAndReadAsWritten) {
  // The names are UTF-8 bytes written as hex escapes. Such an escape runs on through any hex digit
  // that follows, so a name with a letter from a to f right after one needs its literal split
  // there.
  const std::vector<std::string> people = {"Jos\xC3\xA9 \xC3\x81lvarez",
                                           "Zo\xC3\xAB M\xC3\xBCller"};
  struct NameCase {
    const char* text;
    const char* owner;
    const char* item;
  };
  // Speech arrives without accents, so "jose" and "muller" have to match the accented names. The
  // owner is given in full, but a name inside the text is respelled only as far as it was said:
  // "to José", without the family name.
  const NameCase cases[] = {
      {"jose will ask finance about the keys", "Jos\xC3\xA9 \xC3\x81lvarez",
       "Ask finance about the keys"},
      {"zoe will send the notes to jose", "Zo\xC3\xAB M\xC3\xBCller",
       "Send the notes to Jos\xC3\xA9"},
      {"muller needs to book the room", "Zo\xC3\xAB M\xC3\xBCller", "Book the room"},
  };
  for (const auto& c : cases) {
    auto item = action_item_in(said(c.text), people);
    ASSERT_TRUE(item) << c.text;
    EXPECT_EQ(item->owner, c.owner) << c.text;
    EXPECT_EQ(item->text, c.item) << c.text;
  }
}

// Stems serve for comparing words, not for display: "updated" becomes "updat". words_of keeps the
// apostrophe in "zoe's", and it is stem that removes the ending, so "budgets" and "budget's" meet
// at "budget".
TEST(TextTools, WordsFoldAndStemAsSnowballDoes) {
  EXPECT_EQ(words_of("Zo\xC3\xAB's plan, M\xC3\xBCller"),
            (std::vector<std::string>{"zoe's", "plan", "muller"}));
  const std::pair<const char*, const char*> stems[] = {
      {"planning", "plan"},   {"shipped", "ship"},   {"budgets", "budget"},
      {"budget's", "budget"}, {"reviews", "review"}, {"updated", "updat"},
  };
  for (auto [word, want] : stems)
    EXPECT_EQ(stem(word), want) << word;
  EXPECT_EQ(readable("send jose the notes", {"Jos\xC3\xA9 \xC3\x81lvarez"}),
            "Send Jos\xC3\xA9 the notes");
}

TEST(ActionItems, TranscriptGivesItemsInOrderWithRepeatsMerged) {
  Transcript t;
  // The fifth utterance repeats the second with other words around it ("so", "then") and no
  // deadline, so merging cannot rest on equal sentences.
  t.utterances = {said("good morning everyone", Side::kOthers, 0.9, 1),
                  said("maria will send the budget by friday", Side::kOthers, 0.8, 5),
                  said("we talked about it last week", Side::kYou, 0.8, 9),
                  said("i'll update the roadmap", Side::kYou, 0.8, 12),
                  said("so maria will send the budget then", Side::kOthers, 0.7, 20)};
  auto items = find_action_items(t, kPeople);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].text, "Send the budget");
  // The merged item keeps the time of its first mention, 5 and not 20; its deadline, said only
  // that first time, survives as well, as the line below shows.
  EXPECT_DOUBLE_EQ(items[0].at_s, 5);
  EXPECT_EQ(items[1].text, "Update the roadmap");
  EXPECT_EQ(action_item_line(items[0]), "Send the budget \xE2\x80\x94 Maria Lopez, by Friday");
  EXPECT_EQ(action_item_line(items[1]), "Update the roadmap \xE2\x80\x94 You");
  // Filled by position, so a change to the order of ActionItem's fields must be followed here.
  // With neither owner nor deadline the line is the text alone, without the dash.
  ActionItem bare{"Follow up with legal", "", "", 0, Side::kOthers, {}};
  EXPECT_EQ(action_item_line(bare), "Follow up with legal");
}

}  // namespace

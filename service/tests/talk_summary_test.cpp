// The meeting's key points and the status of previous action items.
#include <gtest/gtest.h>

#include "talk/item_status.hpp"
#include "talk/key_points.hpp"
#include "talk/text_tools.hpp"

namespace {

using namespace vantiro::service::talk;

Utterance said(const std::string& text, double at_s, double confidence = 0.8,
               Side side = Side::kOthers) {
  Utterance u;
  u.side = side;
  u.start_s = at_s;
  u.end_s = at_s + 4;
  u.text = text;
  u.confidence = confidence;
  for (const auto& w : words_of(text))
    u.words.push_back({w, at_s, at_s + 0.3, confidence});
  return u;
}

Transcript meeting() {
  Transcript t;
  t.utterances = {
      said("good morning everyone and thanks for joining today", 0),
      said("the hiring plan adds two engineers to the platform team", 10),
      said("the hiring plan also needs approval from the platform director", 20),
      said("customer churn went down after the onboarding changes", 30),
      said("the onboarding survey says customers want shorter onboarding", 40),
      said("yes", 50),
      said("the onboarding budget was approved for the next quarter", 60, 0.2),  // unsure
      said("lunch will be pizza again in the kitchen area", 70),
  };
  return t;
}

std::vector<std::string> texts(const std::vector<KeyPoint>& points) {
  std::vector<std::string> out;
  for (const auto& p : points)
    out.push_back(p.text);
  return out;
}

TEST(KeyPoints, FocusAreasDecideWhichThemeWins) {
  auto hiring = texts(key_points(meeting(), {"Team plan", {"hiring"}}, 2));
  ASSERT_EQ(hiring.size(), 2u);
  EXPECT_EQ(hiring[0], "The hiring plan adds two engineers to the platform team.");
  EXPECT_EQ(hiring[1], "The hiring plan also needs approval from the platform director.");

  auto onboarding = texts(key_points(meeting(), {"Onboarding review", {}}, 2));
  ASSERT_EQ(onboarding.size(), 2u);
  EXPECT_EQ(onboarding[0], "Customer churn went down after the onboarding changes.");
  EXPECT_EQ(onboarding[1], "The onboarding survey says customers want shorter onboarding.");
}

TEST(KeyPoints, UnsureShortAndOffTopicTalkStaysOut) {
  auto all = texts(key_points(meeting(), {"Onboarding", {"budget"}}, 10));
  for (const auto& p : all) {
    EXPECT_EQ(p.find("budget was approved"), std::string::npos) << "too unsure to quote";
    EXPECT_NE(p, "Yes.");
    EXPECT_EQ(p.find("pizza"), std::string::npos) << "shares no theme";
  }
  EXPECT_FALSE(all.empty());
  // In the order said, at most the number asked for.
  auto two = key_points(meeting(), {"", {}}, 2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_LT(two[0].at_s, two[1].at_s);
}

TEST(KeyPoints, ASentenceSaidTwiceIsOnePoint) {
  Transcript t;
  t.utterances = {said("the roadmap moves the mobile release to june", 0),
                  said("so the roadmap moves the mobile release to june", 30),
                  said("the mobile release needs the payment fix first", 60)};
  auto points = key_points(t, {"Roadmap", {"mobile release"}}, 3);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_DOUBLE_EQ(points[0].at_s, 0);
  EXPECT_DOUBLE_EQ(points[1].at_s, 60);
}

TEST(ItemStatus, JudgedFromWhatWasSaidAboutTheItem) {
  struct Case {
    const char* said;
    ItemStatus status;
  };
  const Case cases[] = {
      {"i sent the hiring plan to legal on tuesday", ItemStatus::kCompleted},
      {"the hiring plan is done and legal has it", ItemStatus::kCompleted},
      {"i'm still working on the hiring plan for legal", ItemStatus::kInProgress},
      {"the hiring plan is almost done", ItemStatus::kInProgress},
      {"i started the hiring plan but legal is slow", ItemStatus::kInProgress},
      {"i haven't sent the hiring plan to legal yet", ItemStatus::kNotStarted},
      {"the hiring plan is not yet finished", ItemStatus::kNotStarted},
      {"we discussed the hiring plan for legal", ItemStatus::kNotStarted},  // no cue
      {"i sent the invoice to the customer", ItemStatus::kNotStarted},      // another item
  };
  for (const auto& c : cases) {
    Transcript t;
    t.utterances = {said("good morning", 0), said(c.said, 5)};
    EXPECT_EQ(judge_item_status("Send the hiring plan to legal", t), c.status) << c.said;
  }
}

TEST(ItemStatus, AnItemsOwnerAndDueTimeHelpButAreNotNeeded) {
  struct Case {
    const char* said;
    ItemStatus status;
  };
  const Case cases[] = {
      {"the budget went to finance and it is done", ItemStatus::kCompleted},
      {"maria is still working on the budget", ItemStatus::kInProgress},
      {"maria sent the invoice on friday", ItemStatus::kNotStarted},  // only owner and day
  };
  for (const auto& c : cases) {
    Transcript t;
    t.utterances = {said("good morning", 0), said(c.said, 5)};
    EXPECT_EQ(
        judge_item_status("Send the budget to finance \xE2\x80\x94 Maria Lopez, by Friday", t),
        c.status)
        << c.said;
  }
}

TEST(ItemStatus, TheLatestMentionDecidesAndTextsAreFixed) {
  Transcript t;
  t.utterances = {said("i'm working on the payment fix", 0),
                  said("update the payment fix is finished and shipped", 60)};
  EXPECT_EQ(judge_item_status("Fix the payment integration", t), ItemStatus::kCompleted);
  EXPECT_EQ(judge_item_status("Book the offsite venue", t), ItemStatus::kNotStarted);
  EXPECT_EQ(item_status_text(ItemStatus::kCompleted), "completed");
  EXPECT_EQ(item_status_text(ItemStatus::kInProgress), "in progress");
  EXPECT_EQ(item_status_text(ItemStatus::kNotStarted), "not started");
}

}  // namespace

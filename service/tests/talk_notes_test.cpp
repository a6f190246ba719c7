// Notes for the time a screen was shown, by side, and topic segments of a sound-only talk.
#include <gtest/gtest.h>

#include "talk/span_notes.hpp"
#include "talk/text_tools.hpp"
#include "talk/topic_segments.hpp"

namespace {

using namespace vantiro::service::talk;

Utterance said(Side side, double start_s, double end_s, const std::string& text,
               double confidence = 0.8) {
  Utterance u;
  u.side = side;
  u.start_s = start_s;
  u.end_s = end_s;
  u.text = text;
  u.confidence = confidence;
  auto words = words_of(text);
  double step = (end_s - start_s) / static_cast<double>(std::max<size_t>(1, words.size()));
  for (size_t i = 0; i < words.size(); ++i)
    u.words.push_back({words[i], start_s + step * static_cast<double>(i),
                       start_s + step * static_cast<double>(i + 1), confidence});
  return u;
}

TEST(SpanNotes, WhatWasSaidInTheSpanBySideWithTalkTime) {
  Transcript t;
  t.utterances = {
      said(Side::kOthers, 2, 6, "this is the intro"),             // before the span
      said(Side::kOthers, 9, 14, "revenue grew twelve percent"),  // middle 11.5: inside
      said(Side::kOthers, 15, 18, "mostly from enterprise"),
      said(Side::kYou, 20, 25, "i'll update the roadmap"),
      said(Side::kOthers, 27, 33, "thanks everyone"),  // middle 30: after
  };
  auto notes = notes_for_span(t, 10, 30);
  ASSERT_EQ(notes.lines.size(), 2u);
  EXPECT_EQ(notes.lines[0], "Others: Revenue grew twelve percent. Mostly from enterprise.");
  EXPECT_EQ(notes.lines[1], "You: I'll update the roadmap.");
  EXPECT_DOUBLE_EQ(notes.others_s, 4 + 3);  // 10..14 clipped, 15..18
  EXPECT_DOUBLE_EQ(notes.you_s, 5);
  EXPECT_EQ(notes.talk_time, "Talk time: You 0:05, Others 0:07.");
}

TEST(SpanNotes, UncertainSpeechIsNamedByKeyTermsNotQuoted) {
  Transcript t;
  t.utterances = {
      said(Side::kYou, 0, 10, "budget roadmap budget the zanzibar", 0.3),
      said(Side::kYou, 11, 20, "budget roadmap hiring plan", 0.35),
      said(Side::kOthers, 21, 25, "sounds right to me", 0.9),
  };
  // One word too unsure to count even as a term.
  t.utterances[0].words[4].confidence = 0.05;
  auto notes = notes_for_span(t, 0, 60);
  ASSERT_EQ(notes.lines.size(), 2u);
  EXPECT_EQ(notes.lines[0], "You discussed: budget, roadmap, hiring, plan.");
  EXPECT_EQ(notes.lines[1], "Others: Sounds right to me.");
  EXPECT_EQ(key_terms(t, 0, 60, 2), (std::vector<std::string>{"budget", "roadmap"}));
}

TEST(SpanNotes, ASilentSpanHasNoLinesAndNoTalkTime) {
  Transcript t;
  t.utterances = {said(Side::kYou, 100, 104, "later talk")};
  auto notes = notes_for_span(t, 0, 50);
  EXPECT_TRUE(notes.lines.empty());
  EXPECT_TRUE(notes.talk_time.empty());
  EXPECT_EQ(notes.you_s, 0);
}

// Two minutes on the budget, then two on hiring, with no pause between.
Transcript two_topics() {
  Transcript t;
  double at = 0;
  for (int i = 0; i < 8; ++i, at += 15)
    t.utterances.push_back(said(i % 2 ? Side::kYou : Side::kOthers, at, at + 13,
                                "the budget review shows travel costs and the budget review "
                                "needs cuts"));
  for (int i = 0; i < 8; ++i, at += 15)
    t.utterances.push_back(said(i % 2 ? Side::kYou : Side::kOthers, at, at + 13,
                                "the hiring plan adds engineers and the hiring plan needs "
                                "interviews"));
  return t;
}

TEST(TopicSegments, SplitWhereTheWordsChangeAndTitledByKeyPhrase) {
  auto segments = split_topics(two_topics());
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_DOUBLE_EQ(segments[0].start_s, 0);
  EXPECT_DOUBLE_EQ(segments[0].end_s, 120);
  EXPECT_DOUBLE_EQ(segments[1].start_s, 120);
  EXPECT_EQ(segments[0].title, "Budget review");
  EXPECT_EQ(segments[1].title, "Hiring plan");
}

TEST(TopicSegments, ALongPauseSplitsEvenOneTopicAndShortPartsMerge) {
  Transcript t;
  for (double at : {0.0, 15.0, 30.0, 45.0, 100.0, 115.0, 130.0, 145.0})
    t.utterances.push_back(said(Side::kOthers, at, at + 13, "the budget review needs cuts"));
  auto segments = split_topics(t, {8, 8, 30});
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_DOUBLE_EQ(segments[1].start_s, 100);

  // A pause after only five seconds of talk leaves too short a part: no split there.
  Transcript short_part;
  short_part.utterances = {said(Side::kOthers, 0, 5, "hello budget"),
                           said(Side::kOthers, 20, 60, "the budget review needs cuts"),
                           said(Side::kOthers, 61, 90, "the budget review needs cuts")};
  EXPECT_EQ(split_topics(short_part, {8, 8, 30}).size(), 1u);
  // At most max_segments.
  EXPECT_EQ(split_topics(t, {1, 8, 30}).size(), 1u);
  EXPECT_TRUE(split_topics(Transcript{}).empty());
}

}  // namespace

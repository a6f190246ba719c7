// The lines between the service and its workers: what each side writes, what the other
// reads back, and the malformed lines each side refuses.
#include "workers/worker_protocol.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantiro::service::workers {
namespace {

// Splitting stops once max_fields is reached, and the remaining text, tabs included, becomes the
// last field. That lets a free text travel at the end of a line without escaping.
TEST(WorkerFrame, SplitsAtTabsAndKeepsTheRestInTheLastField) {
  struct Case {
    std::string line;
    std::size_t max_fields;
    std::vector<std::string> fields;
  };
  // Empty fields count: three tabs in the third row give four fields, and an empty line gives one
  // empty field. With a limit of 2, "a", "b", "c" splits at the first tab only. In the last row,
  // the limit of 5 keeps the tabs inside the final text.
  const std::vector<Case> cases = {
      {"a\tb\tc", 99, {"a", "b", "c"}},
      {"a\tb\tc", 2, {"a", "b\tc"}},
      {"a\t\tc\t", 99, {"a", "", "c", ""}},
      {"", 99, {""}},
      {"no tabs", 3, {"no tabs"}},
      {"word\t1\t2\t0.5\ta\tword with\ttabs", 5, {"word", "1", "2", "0.5", "a\tword with\ttabs"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(split_fields(c.line, c.max_fields), c.fields) << c.line;
  // A space is harmless, but a tab would split the field in two and a line feed would end the line
  // early.
  EXPECT_TRUE(fits_in_field("/data/a b.pptx"));
  EXPECT_FALSE(fits_in_field("/data/a\tb.pptx"));
  EXPECT_FALSE(fits_in_field("/data/a\nb.pptx"));
}

TEST(WorkerFrame, AnswersReadBackAndOthersAreRefused) {
  EXPECT_EQ(ok_answer("3"), "ok\t3");
  EXPECT_EQ(error_answer("bad dpi"), "error\tbad dpi");
  struct Case {
    std::string line;
    // Three outcomes in one value: true for "ok", false for "error", and absent for a line that is
    // neither.
    std::optional<bool> ok;  // absent: not an answer
    std::string text;
  };
  // The word must match exactly and be followed by a tab. So "ok" plus a tab is an answer with
  // empty text, while a bare "ok" is none, and "okay" or "OK" do not pass. Further tabs stay in
  // the text.
  const std::vector<Case> cases = {
      {ok_answer("12"), true, "12"},
      {ok_answer("{\"w\":1}"), true, "{\"w\":1}"},
      {error_answer("the deck has no slides"), false, "the deck has no slides"},
      {"error\ta\tb", false, "a\tb"},
      {"ok\t", true, ""},
      {"ok", std::nullopt, ""},
      {"error", std::nullopt, ""},
      {"OK\t3", std::nullopt, ""},
      {"ready", std::nullopt, ""},
      {"", std::nullopt, ""},
      {"okay\t3", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const auto answer = parse_answer(c.line);
    // Fatal on a mismatch, so inside the block below c.ok is known to hold a value and may be
    // dereferenced.
    ASSERT_EQ(answer.has_value(), c.ok.has_value()) << c.line;
    if (answer) {
      EXPECT_EQ(answer->ok, *c.ok) << c.line;
      EXPECT_EQ(answer->text, c.text) << c.line;
    }
  }
}

TEST(RenderLines, RequestsReadBackAndBadOnesNameTheirFault) {
  // The deck's path has a space in it to show that only tabs separate the fields.
  const std::string line = format_render_request({"/d/deck one.pptx", "/d/out", 150});
  EXPECT_EQ(line, "render\t/d/deck one.pptx\t/d/out\t150");
  const auto request = parse_render_request(line);
  ASSERT_TRUE(request) << request.error();
  EXPECT_EQ(request->deck, "/d/deck one.pptx");
  EXPECT_EQ(request->out_folder, "/d/out");
  EXPECT_EQ(request->dpi, 150);

  struct Case {
    std::string line;
    std::string error;
  };
  // The shape is judged before the number: a wrong first word or anything but four fields is "bad
  // request", even when the dpi is fine. Only then does a dpi that is missing, out of range or
  // followed by other text, such as "96dpi", give "bad dpi".
  const std::vector<Case> cases = {
      {"render\t/a\t/b", "bad request"},    {"render\t/a\t/b\t96\textra", "bad request"},
      {"draw\t/a\t/b\t96", "bad request"},  {"", "bad request"},
      {"render\t/a\t/b\t9", "bad dpi"},     {"render\t/a\t/b\t601", "bad dpi"},
      {"render\t/a\t/b\t", "bad dpi"},      {"render\t/a\t/b\tmany", "bad dpi"},
      {"render\t/a\t/b\t96dpi", "bad dpi"},
  };
  for (const auto& c : cases) {
    const auto bad = parse_render_request(c.line);
    ASSERT_FALSE(bad) << c.line;
    EXPECT_EQ(bad.error(), c.error) << c.line;
  }
  // Both ends of the range are allowed: 10 and 600 pass, while 9 and 601 are refused above.
  EXPECT_TRUE(parse_render_request("render\t/a\t/b\t10"));
  EXPECT_TRUE(parse_render_request("render\t/a\t/b\t600"));
}

TEST(RenderLines, OnlyAWholePositiveSlideCountCounts) {
  EXPECT_EQ(parse_slide_count("1"), 1);
  EXPECT_EQ(parse_slide_count("300"), 300);
  // The whole text must be the number, so " 3" and "3 slides" fail despite the 3 in them, and zero
  // slides is refused like a negative count.
  for (const std::string payload : {"0", "-2", "", "3 slides", "three", " 3"})
    EXPECT_FALSE(parse_slide_count(payload)) << payload;
}

TEST(TextReaderLines, RequestsReadBack) {
  EXPECT_EQ(format_read_request("/s/screen-1.png"), "read\t/s/screen-1.png");
  EXPECT_EQ(parse_read_request(format_read_request("/s/screen 1.png")), "/s/screen 1.png");
  // The tab is there, so this is a request with an empty path, unlike the bare "read" below, which
  // is refused. Rejecting an empty path is left to the caller.
  EXPECT_EQ(parse_read_request("read\t"), "");
  for (const std::string line : {"read", "read /s/a.png", "READ\t/s/a.png", "", "render\t/a"})
    EXPECT_FALSE(parse_read_request(line)) << line;
}

TEST(SpeechLines, RequestsReadBackAndBadOnesAreRefused) {
  const std::string line = format_transcribe_request({"/r/meeting.mp4", 1, ""});
  // The empty model still gets its tab, which keeps the line at four fields. Without that tab the
  // same request is refused, as the first bad line below shows.
  EXPECT_EQ(line, "transcribe\t/r/meeting.mp4\t1\t");
  const auto request = parse_transcribe_request(line);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->recording, "/r/meeting.mp4");
  EXPECT_EQ(request->track, 1);
  EXPECT_EQ(request->model, "");
  // 999 is the highest track accepted; 1000 is among the refused lines.
  EXPECT_EQ(parse_transcribe_request("transcribe\t/r/m.mp4\t999\t/m.arpa")->track, 999);
  for (const std::string bad : {
           "transcribe\t/r/m.mp4\t1",
           "transcribe\t/r/m.mp4\t\t",
           "transcribe\t/r/m.mp4\t1000\t",
           "transcribe\t/r/m.mp4\t-1\t",
           "transcribe\t/r/m.mp4\tone\t",
           "transcribe\t/r/m.mp4\t1\t/m.arpa\textra",
           "recognise\t/r/m.mp4\t1\t",
       })
    EXPECT_FALSE(parse_transcribe_request(bad)) << bad;
}

TEST(SpeechLines, AnswerLinesReadBackAndNonsenseIsNamed) {
  using Kind = SpeechLine::Kind;
  // Times are written with two decimals, so 2.345 goes out as 2.35 and finer detail is lost on the
  // way.
  EXPECT_EQ(utterance_line(1, 2.345), "utterance\t1.00\t2.35");
  EXPECT_EQ(word_line(1.1, 1.4, 0.9, "hello"), "word\t1.10\t1.40\t0.90\thello");
  EXPECT_EQ(done_line(3), "done\t3");

  struct Case {
    std::string line;
    Kind kind;
    double start_s = 0;
    double end_s = 0;
    double confidence = 0;
    std::string text;
  };
  // Tabs after the confidence belong to the word, as in "New", "York", but an extra field on an
  // utterance is nonsense. So are times that are negative, as large as 1e8 or not a number, and a
  // word with no text. "done" is accepted with or without its count, while "error" needs its tab.
  const std::vector<Case> cases = {
      {utterance_line(1, 2), Kind::kUtterance, 1, 2, 0, ""},
      {word_line(1.1, 1.4, 0.9, "hello"), Kind::kWord, 1.1, 1.4, 0.9, "hello"},
      {"word\t1\t2\t0.5\tNew\tYork", Kind::kWord, 1, 2, 0.5, "New\tYork"},
      {done_line(0), Kind::kDone, 0, 0, 0, ""},
      {"done", Kind::kDone, 0, 0, 0, ""},
      {error_answer("no audio track"), Kind::kError, 0, 0, 0, "no audio track"},
      {"utterance\tone\t2", Kind::kNonsense, 0, 0, 0, ""},
      {"utterance\t1", Kind::kNonsense, 0, 0, 0, ""},
      {"utterance\t1\t2\t3", Kind::kNonsense, 0, 0, 0, ""},
      {"utterance\t-1\t2", Kind::kNonsense, 0, 0, 0, ""},
      {"utterance\t1\t1e8", Kind::kNonsense, 0, 0, 0, ""},
      {"utterance\tnan\t2", Kind::kNonsense, 0, 0, 0, ""},
      {"word\t1\t2\t0.5\t", Kind::kNonsense, 0, 0, 0, ""},
      {"word\t1\t2\t0.5", Kind::kNonsense, 0, 0, 0, ""},
      {"word\t1\t2\tsure\thello", Kind::kNonsense, 0, 0, 0, ""},
      {"error", Kind::kNonsense, 0, 0, 0, ""},
      {"hello there", Kind::kNonsense, 0, 0, 0, ""},
      {"", Kind::kNonsense, 0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    const SpeechLine parsed = parse_speech_line(c.line);
    EXPECT_EQ(parsed.kind, c.kind) << c.line;
    // With the wrong kind the values mean little, so only the kind is reported.
    if (parsed.kind != c.kind)
      continue;
    // Runs for nonsense lines too, whose expected values are zero and empty: "utterance" with only
    // a start of 1 must not leave that 1 in start_s.
    EXPECT_DOUBLE_EQ(parsed.start_s, c.start_s) << c.line;
    EXPECT_DOUBLE_EQ(parsed.end_s, c.end_s) << c.line;
    EXPECT_DOUBLE_EQ(parsed.confidence, c.confidence) << c.line;
    EXPECT_EQ(parsed.text, c.text) << c.line;
  }
}

}  // namespace
}  // namespace vantiro::service::workers

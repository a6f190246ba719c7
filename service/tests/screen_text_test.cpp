// Text read off screen pictures: which line is the title, which lines are bullets, and
// the reader worker (real Tesseract on a drawn slide; a worker that hangs or crashes).
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "screens/screen_reader.hpp"
#include "screens/screen_text.hpp"
#include "test_media.hpp"
#include "test_service.hpp"

namespace vantiro::service::testing {
namespace {

using screens::ReadLine;
using screens::ReadPage;
using screens::ReadWord;

// A line of words as the reader gives it: each word `height` tall (descenders make some
// taller), about 0.55 of the height wide per letter, one space apart.
ReadLine line(const std::string& text, int left, int top, int height, double confidence = 92) {
  // Splitting on whitespace makes a leading marker a word of its own, as in "e Build", while one
  // written without a space, as in "*Alerts", stays glued to its word.
  ReadLine out;
  std::istringstream words(text);
  std::string word;
  int x = left;
  while (words >> word) {
    // size() counts bytes, not letters: at height 20 an "e" is 11 wide, but a three-byte bullet is
    // 33. The cast drops the fraction, so "Quarterly" at height 32 is 158 wide.
    int width = static_cast<int>(word.size() * height * 0.55);
    bool descender = word.find_first_of("gjpqy") != std::string::npos;
    // Integer arithmetic makes a word with a descender a quarter taller, 40 instead of 32, while
    // the line's own box below keeps the plain height. Word and line heights can thus differ
    // within one line.
    out.words.push_back(
        ReadWord{word, {x, top, width, descender ? height * 5 / 4 : height}, confidence});
    // The gap is added after the last word as well, so the line's box ends half a height past its
    // text.
    x += width + height / 2;
  }
  out.box = {left, top, x - left, height};
  return out;
}

// The positions in the tests are meant for this 1280 by 720 page; a line near an edge here would
// not be near it on a larger one.
ReadPage page(std::vector<ReadLine> lines) {
  return ReadPage{1280, 720, std::move(lines)};
}

TEST(ScreenTitleTest, TheTallestConfidentHeadingWins) {
  struct Case {
    const char* what;
    ReadPage page;
    std::string title;
  };
  // Each case sets one tempting wrong answer against the right title: the clock is 48 tall against
  // 30, and the smudge is 60 tall but has a confidence of 20 against the default 92. "Agenda" is
  // listed before "Welcome" yet lies lower, at 300 against 60, so the order of the lines must not
  // decide.
  const Case cases[] = {
      {"window chrome is read first but is small",
       page({line("Review.pptx - Presenter View", 12, 6, 11),
             line("Quarterly Budget Review", 80, 70, 32),
             line("Revenue grew twelve percent", 116, 180, 20)}),
       "Quarterly Budget Review"},
      {"a clock is taller than the title but has no letters",
       page({line("10:42", 1100, 40, 48), line("Hiring Plan", 80, 90, 30),
             line("Two engineers start soon", 116, 180, 20)}),
       "Hiring Plan"},
      {"a wrapped title is one title, the subtitle under it is not",
       page({line("Product Roadmap for the", 80, 70, 32),
             line("Second Half of the Year", 80, 124, 32),
             line("Draft for the steering group", 80, 178, 20),
             line("Launch the mobile app", 116, 240, 20)}),
       "Product Roadmap for the Second Half of the Year"},
      {"words descending below the line do not make it a different size",
       page({line("Typing Speed Report", 80, 70, 32), line("Budget ongoing", 80, 124, 32)}),
       "Typing Speed Report Budget ongoing"},
      {"a tall smudge read with low confidence is not a title",
       page({line("Wiz Ke", 600, 300, 60, 20), line("Risks and Questions", 80, 70, 30),
             line("Prices may rise", 116, 180, 20)}),
       "Risks and Questions"},
      {"fewer than three letters are no title",
       page({line("Q3", 80, 60, 50), line("Sales Results", 80, 140, 30),
             line("North closed deals", 116, 220, 20)}),
       "Sales Results"},
      {"of two equal headings the higher one",
       page({line("Agenda", 80, 300, 30), line("Welcome", 80, 60, 30)}), "Welcome"},
      {"a screen with no text", page({}), ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(screens::screen_text(c.page).title, c.title) << c.what;
}

TEST(ScreenBulletsTest, BodyLinesLoseMarkersEdgesAndJoinWhereWrapped) {
  // Wrapped lines follow 28 pixels below their bullet, and new bullets 42 below the last one. The
  // first marker is 11 wide with a gap of 10, so its text starts at 105, close to the 116 of the
  // line that continues it.
  auto text = screens::screen_text(page({
      line("Team Review.pptx - Presenter", 12, 6, 11),
      line("Release Train Status", 80, 70, 32),
      line("e Build times dropped from twenty", 84, 180, 20),
      line("to eight minutes", 116, 208, 20),  // wrapped: indented to the text above
      line("\xE2\x80\xA2 Two services use old scripts", 84, 250, 20),
      line("\xC2\xAB Coverage reached eighty percent", 84, 292, 20),
      line("*Alerts moved to the platform team", 84, 334, 20),
      line("oncall rotation starts Monday", 116, 362, 20),  // lower case, under the text
      line("Confidential - internal use", 24, 692, 11),
      line("3 / 6", 1210, 692, 11),
      line("Maria Lopez", 1170, 600, 12),  // a participant's name tag near the edge
      line("Full width notes near the left edge", 20, 420, 20),
  }));
  EXPECT_EQ(text.title, "Release Train Status");
  // The window title, footer, page number and name tag must be missing here, while the last line
  // stays although it starts at 20, further left than the footer at 24. Nearness to the left edge
  // alone is therefore not enough to drop a line.
  const std::vector<std::string> want = {
      "Build times dropped from twenty to eight minutes",
      "Two services use old scripts",
      "Coverage reached eighty percent",
      "Alerts moved to the platform team oncall rotation starts Monday",
      "Full width notes near the left edge",
  };
  EXPECT_EQ(text.bullets, want);
}

// All three body lines share the left edge 80 and a spacing of 28, so geometry cannot tell a new
// bullet from a wrapped one. Only the lower-case "and" joins its line to the one above.
TEST(ScreenBulletsTest, LinesWithoutMarkersStaySeparateUnlessLowerCase) {
  auto text = screens::screen_text(page({
      line("Decisions", 80, 70, 32),
      line("Freeze starts on the first", 80, 180, 20),
      line("Alert routing owned by platform", 80, 208, 20),
      line("and reviewed every month", 80, 236, 20),
  }));
  const std::vector<std::string> want = {
      "Freeze starts on the first", "Alert routing owned by platform and reviewed every month"};
  EXPECT_EQ(text.bullets, want);
}

// GoogleTest builds a new fixture for each test, so no two tests share a folder. The destructor
// also runs after a failed ASSERT, which leaves only the test body, so the folder is removed then
// too.
class ScreenReaderTest : public ::testing::Test {
 protected:
  std::filesystem::path folder = make_temp_folder("vantiro-ocr-");
  ~ScreenReaderTest() override { std::filesystem::remove_all(folder); }
  // The worker is run as a program, so the script gets an interpreter line and the owner's execute
  // permission. A second call with the same name writes to the same path.
  std::filesystem::path script(const std::string& name, const std::string& body) {
    auto path = folder / name;
    write_bytes(path, "#!/bin/sh\n" + body);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }
};

TEST_F(ScreenReaderTest, TesseractReadsADrawnSlide) {
  // The line that begins with a tab is the rest of the bullet before it, and the expected list
  // below has the two joined.
  DeckPicture picture{
      make_text_picture(
          folder, "Quarterly Budget Review",
          {"Revenue grew twelve percent over plan", "Launch the mobile app in September with",
           "\toffline support for field teams", "Hiring needs approval from finance"}),
      960, 540};
  // The reader works in the fixture's folder, which lets the loop at the end look there for
  // leftover "screen-" files.
  screens::ScreenReader reader({VANTIRO_OCR_WORKER, folder});
  auto read = reader.read(picture);
  ASSERT_TRUE(read) << read.error();
  auto text = screens::screen_text(*read);
  EXPECT_EQ(text.title, "Quarterly Budget Review");
  const std::vector<std::string> want = {
      "Revenue grew twelve percent over plan",
      "Launch the mobile app in September with offline support for field teams",
      "Hiring needs approval from finance"};
  EXPECT_EQ(text.bullets, want);
  // The picture handed over is gone again.
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_NE(entry.path().filename().string().rfind("screen-", 0), 0u) << entry.path();
}

TEST_F(ScreenReaderTest, AWorkerThatHangsOrCrashesFailsThatPictureOnly) {
  std::signal(SIGPIPE, SIG_IGN);  // as the service does: a dead worker's pipe is an error
  DeckPicture picture{"not really a png", 1, 1};
  // The three bodies stay silent, exit without a reply, and reply with cut-off JSON after "ok".
  // C++ has already turned \t into a real tab, so the result does not depend on how the shell's
  // echo treats backslashes.
  for (const char* body :
       {"echo ready; read line; exec sleep 30\n", "echo ready; read line; exit 3\n",
        "echo ready; read line; echo 'ok\t{broken'\n"}) {
    screens::ReaderConfig config{script("worker.sh", body), folder};
    // The silent worker sleeps 30 seconds, so this short limit is what ends both of its reads.
    config.read_timeout = std::chrono::seconds(1);
    // Each body gets its own reader, but both reads of a round use the same one, so the second
    // shows how it recovers from the first failure.
    screens::ScreenReader reader(config);
    auto first = reader.read(picture);
    EXPECT_FALSE(first) << body;
    // The next picture gets a fresh worker, which fails again in the same way, not worse.
    EXPECT_FALSE(reader.read(picture)) << body;
  }
  // A worker that never starts is an error too.
  screens::ScreenReader missing({folder / "no-such-worker", folder});
  // Constructing a reader with a bad path must not fail by itself; the error is expected from
  // read.
  EXPECT_FALSE(missing.read(picture));
}

}  // namespace
}  // namespace vantiro::service::testing

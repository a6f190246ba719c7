// Bullet markers as the reader misreads them (">", "»", "e", "¢", "*", "«", "™", "•"),
// alone on a line of their own or before the text: never text of a slide.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "screens/screen_text.hpp"

namespace vantiro::service::testing {
namespace {

using screens::ReadLine;
using screens::ReadPage;
using screens::ReadWord;

// Words as (text, left, width) on one line `top`..`top + height`, as read from a slide
// cut out of a meeting app's window (bullet text 13-16 pixels tall).
ReadLine words_line(const std::vector<std::tuple<std::string, int, int>>& words, int top,
                    int height, double confidence = 90) {
  // The words must be given left to right and there must be at least one, because the line's box
  // is taken from the first and last of them.
  ReadLine out;
  for (const auto& [text, left, width] : words)
    out.words.push_back(ReadWord{text, {left, top, width, height}, confidence});
  // The box runs from the first word's left edge to the last word's right edge, gaps included:
  // "Fixed the crash" starts at 77 and ends at 147 + 40 = 187, so it is 110 wide.
  out.box = {out.words.front().box.left, top,
             out.words.back().box.right() - out.words.front().box.left, height};
  return out;
}

// Puts the body under a 27-pixel heading, about twice the height of the bullet text, so that each
// case has a clear title and a stray marker can be seen to leave it alone.
ReadPage slide_with(std::vector<ReadLine> body) {
  ReadPage page{832, 468, {}};
  page.lines.push_back(words_line({{"Yesterday", 52, 154}}, 45, 27));
  for (auto& l : body)
    page.lines.push_back(std::move(l));
  return page;
}

TEST(ScreenGlyphsTest, MarkersAreNoTextAloneOrBeforeABullet) {
  struct Case {
    const char* what;
    std::vector<ReadLine> body;
    std::vector<std::string> bullets;
  };
  // A marker on its own line shares its top with the text to its right, as with 139 for "e" and
  // "Fixed", but its box is only 3 to 7 pixels tall. The literal before "Finish" is closed and
  // reopened because a hex escape takes every hex digit after it, and F is one.
  const Case cases[] = {
      {"a marker read as a line of its own, then its text",
       {words_line({{"e", 57, 5}}, 139, 5),
        words_line({{"Fixed", 77, 40}, {"the", 121, 22}, {"crash", 147, 40}}, 139, 13),
        words_line({{">", 56, 4}}, 173, 7),
        words_line({{"Reviewed", 77, 60}, {"three", 141, 36}}, 173, 13),
        words_line({{"-", 56, 6}}, 207, 3),
        words_line({{"Updated", 77, 55}, {"notes", 136, 38}}, 207, 13)},
       {"Fixed the crash", "Reviewed three", "Updated notes"}},
      {"markers before the words",
       {words_line({{"\xE2\x84\xA2", 56, 9}, {"340", 77, 24}, {"active", 105, 44}}, 104, 13),
        words_line({{"\xC2\xAE\xE2\x84\xA2", 56, 12}, {"Support", 77, 55}, {"tickets", 136, 46}},
                   138, 13),
        words_line(
            {{"\xE2\x80\xBA", 56, 5}, {"Pair", 77, 30}, {"with", 111, 30}, {"Jose", 145, 32}}, 172,
            13),
        words_line({{"\xC2\xBB", 56, 7}, {"Cut", 77, 24}, {"checkout", 105, 60}}, 206, 13),
        words_line({{"\xC2\xA2", 56, 7}, {"Ran", 77, 24}, {"twelve", 105, 44}}, 240, 13)},
       {"340 active", "Support tickets", "Pair with Jose", "Cut checkout", "Ran twelve"}},
      {"markers glued to the first word",
       {words_line({{"\xC2\xBBUpdated", 56, 64}, {"the", 124, 22}, {"notes", 150, 38}}, 104, 13),
        words_line({{"\xE2\x80\xBA"
                     "Finish",
                     56, 52},
                    {"the", 112, 22},
                    {"sync", 138, 32}},
                   138, 13),
        words_line({{"\xE2\x84\xA2Scanning", 56, 70}, {"time", 130, 30}}, 172, 13)},
       {"Updated the notes", "Finish the sync", "Scanning time"}},
  };
  for (const auto& c : cases) {
    auto text = screens::screen_text(slide_with(c.body));
    // The title is checked too, so a marker that moved from the bullets into the heading would
    // also fail the case.
    EXPECT_EQ(text.title, "Yesterday") << c.what;
    EXPECT_EQ(text.bullets, c.bullets) << c.what;
  }
}

// "A" and "-" are as narrow as the markers above, but "Plan" stands before them. Position in the
// line has to count, since dropping by shape or width alone would lose them.
TEST(ScreenGlyphsTest, ShortWordsThatLookLikeMarkersInsideALineStay) {
  auto text = screens::screen_text(slide_with({words_line(
      {{"Plan", 77, 30}, {"A", 111, 9}, {"-", 124, 6}, {"or", 134, 14}, {"B", 152, 9}}, 139, 13)}));
  EXPECT_EQ(text.bullets, std::vector<std::string>{"Plan A - or B"});
}

}  // namespace
}  // namespace vantiro::service::testing

// A cover screen is told by its layout: a centred title with at most one centred line
// under it. A content slide with a single line is not one.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "screens/screen_text.hpp"

namespace vantiro::service::testing {
namespace {

using screens::ReadLine;
using screens::ReadPage;
using screens::ReadWord;

// One word per line is enough here: where a line stands is what matters.
ReadLine at(const std::string& text, int left, int width, int top, int height) {
  return ReadLine{{left, top, width, height}, {ReadWord{text, {left, top, width, height}, 95}}};
}

TEST(ScreenCoverTest, ACentredTitleWithAtMostOneCentredLineIsACover) {
  struct Case {
    const char* what;
    std::vector<ReadLine> lines;
    bool cover;
  };
  const Case cases[] = {
      {"a centred title and subtitle",
       {at("Sales Review", 300, 232, 190, 27), at("Regional leads, March", 315, 202, 248, 15)},
       true},
      {"a centred title alone", {at("Welcome", 350, 132, 200, 27)}, true},
      {"a title at the left margin with one line",
       {at("Hiring", 54, 120, 45, 27), at("Two engineers start", 77, 240, 104, 15)},
       false},
      {"a centred title over a left-aligned line",
       {at("Sales Review", 300, 232, 190, 27), at("North grew", 77, 140, 248, 15)},
       false},
      {"a centred title over two lines",
       {at("Sales Review", 300, 232, 190, 27), at("Regional leads", 340, 150, 248, 15),
        at("March 2026", 350, 130, 300, 15)},
       false},
      {"no title", {}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(screens::screen_text(ReadPage{832, 468, c.lines}).cover, c.cover) << c.what;
}

}  // namespace
}  // namespace vantiro::service::testing

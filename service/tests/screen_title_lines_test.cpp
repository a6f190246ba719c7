// A title set on two lines is one title, whatever letters each line has: descenders
// ("p", "g", "y") make some words' boxes taller than others of the same size.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "screens/screen_text.hpp"

namespace vantiro::service::testing {
namespace {

using screens::ReadLine;
using screens::ReadPage;
using screens::ReadWord;

// Words with the heights the reader gave them (measured on slides read at twice their size
// after being cut out of a meeting app's window), placed left to right from `left`.
ReadLine measured(const std::vector<std::pair<std::string, int>>& words, int left, int top) {
  ReadLine out;
  int x = left;
  int tallest = 0;
  for (const auto& [text, height] : words) {
    int width = static_cast<int>(text.size()) * 22;
    out.words.push_back(ReadWord{text, {x, top, width, height}, 95});
    x += width + 14;
    tallest = std::max(tallest, height);
  }
  out.box = {left, top, x - left, tallest};
  return out;
}

TEST(ScreenTitleLinesTest, TwoLinesOfOneSizeAreOneTitle) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, int>> first, second;
    std::string title;
  };
  const Case cases[] = {
      {"descenders on the first line only",
       {{"Pipeline", 54}, {"by", 54}, {"Region", 53}, {"and", 42}},
       {{"Deal", 42}, {"Stage", 54}},
       "Pipeline by Region and Deal Stage"},
      {"descenders on the second line only",
       {{"Pricing", 55}, {"Changes", 55}, {"and", 43}},
       {{"Open", 54}, {"Questions", 55}},
       "Pricing Changes and Open Questions"},
      {"no descender at all",
       {{"Roadmap", 55}, {"for", 43}, {"the", 43}},
       {{"First", 42}, {"Half", 42}},
       "Roadmap for the First Half"},
  };
  for (const auto& c : cases) {
    ReadPage page{1664, 936, {}};
    page.lines.push_back(measured(c.first, 108, 90));
    page.lines.push_back(measured(c.second, 108, 161));
    page.lines.push_back(
        measured({{"North", 26}, {"America", 26}, {"closed", 26}, {"deals", 26}}, 154, 278));
    page.lines.push_back(measured({{"EMEA", 25}, {"pipeline", 32}, {"grew", 25}}, 154, 346));
    auto text = screens::screen_text(page);
    EXPECT_EQ(text.title, c.title) << c.what;
    EXPECT_EQ(text.bullets,
              (std::vector<std::string>{"North America closed deals", "EMEA pipeline grew"}))
        << c.what;
  }
}

TEST(ScreenTitleLinesTest, ASmallerLineUnderTheTitleStaysApart) {
  ReadPage page{1664, 936, {}};
  page.lines.push_back(measured({{"Quarterly", 55}, {"Review", 43}}, 108, 90));
  page.lines.push_back(
      measured({{"Draft", 30}, {"for", 30}, {"the", 30}, {"board", 30}}, 108, 161));
  auto text = screens::screen_text(page);
  EXPECT_EQ(text.title, "Quarterly Review");
  EXPECT_EQ(text.bullets, std::vector<std::string>{"Draft for the board"});
}

}  // namespace
}  // namespace vantiro::service::testing

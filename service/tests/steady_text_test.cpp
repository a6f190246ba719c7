// Text that stays the same on every screen (what frames the slides) is no slide's text.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "screens/screen_text.hpp"
#include "screens/steady_text.hpp"

namespace vantiro::service::testing {
namespace {

using screens::ReadLine;
using screens::ReadPage;
using screens::ReadWord;

ReadLine line(const std::string& text, int left, int top, int height) {
  ReadLine out;
  std::istringstream words(text);
  std::string word;
  int x = left;
  while (words >> word) {
    int width = static_cast<int>(word.size() * height * 0.55);
    out.words.push_back(ReadWord{word, {x, top, width, height}, 92});
    x += width + height / 2;
  }
  out.box = {left, top, x - left, height};
  return out;
}

// A screen of a meeting app's window read whole: the frame's text, then the slide's.
ReadPage window_page(const std::string& title, const std::vector<std::string>& bullets,
                     const std::string& presenter_banner = "José García is presenting") {
  ReadPage page{1280, 720, {}};
  page.lines.push_back(line("Weekly sales review - Video call - Rec", 14, 9, 14));
  page.lines.push_back(line(presenter_banner, 340, 46, 15));
  page.lines.push_back(line(title, 76, 120, 28));
  int y = 210;
  for (const auto& b : bullets) {
    page.lines.push_back(line(b, 99, y, 17));
    y += 34;
  }
  page.lines.push_back(line("Zoë Müller", 890, 298, 13));
  page.lines.push_back(line("Mute Stop Video Share Screen Chat Leave", 300, 682, 14));
  return page;
}

std::vector<std::string> texts(const ReadPage& page) {
  std::vector<std::string> out;
  for (const auto& l : page.lines) {
    std::string t;
    for (const auto& w : l.words)
      t += (t.empty() ? "" : " ") + w.text;
    out.push_back(t);
  }
  return out;
}

TEST(SteadyTextTest, TheFramesTextGoesAndEverySlidesOwnStays) {
  std::vector<ReadPage> pages = {
      window_page("Pipeline Review", {"North closed three deals", "South missed its target"}),
      window_page("Top Accounts", {"Northwind renewal signed"}),
      // One reading garbles a letter of the banner; it is still the same line.
      window_page("Forecast", {"Commit nine million"}, "Jos6 García is presenting"),
  };
  screens::drop_steady_lines(pages);
  EXPECT_EQ(texts(pages[0]),
            (std::vector<std::string>{"Pipeline Review", "North closed three deals",
                                      "South missed its target"}));
  EXPECT_EQ(texts(pages[1]),
            (std::vector<std::string>{"Top Accounts", "Northwind renewal signed"}));
  EXPECT_EQ(texts(pages[2]), (std::vector<std::string>{"Forecast", "Commit nine million"}));
  // Read as a slide, what is left has the slide's title, not the window's.
  EXPECT_EQ(screens::screen_text(pages[1]).title, "Top Accounts");
}

TEST(SteadyTextTest, WhatTooFewScreensShareStays) {
  struct Case {
    const char* what;
    std::vector<ReadPage> pages;
    size_t kept_first;  // lines kept on the first page
  };
  const Case cases[] = {
      {"two screens cannot tell a frame from a shared heading",
       {window_page("Results", {"North grew"}), window_page("Results", {"South grew"})},
       6},
      {"a heading on two of three screens is a slide's",
       {window_page("Results", {"North grew"}), window_page("Results", {"South grew"}),
        window_page("Outlook", {"East flat"})},
       2},
      {"the same words elsewhere on the screen are another line",
       {window_page("Results", {"North grew"}), window_page("Outlook", {"South grew"}),
        window_page("Plan", {"Results", "East flat"})},
       2},
  };
  for (auto c : cases) {
    screens::drop_steady_lines(c.pages);
    EXPECT_EQ(c.pages[0].lines.size(), c.kept_first) << c.what;
  }
}

TEST(SteadyTextTest, OneReadingThatMissedALineDoesNotSaveItOnFiveScreens) {
  std::vector<ReadPage> pages;
  for (const char* title : {"One", "Two", "Three", "Four", "Five"})
    pages.push_back(window_page(std::string("Slide ") + title, {"A line of its own"}));
  pages[3].lines.erase(pages[3].lines.begin());  // the window title not read there
  screens::drop_steady_lines(pages);
  for (const auto& page : pages)
    for (const auto& text : texts(page))
      EXPECT_EQ(text.find("Video call"), std::string::npos) << text;
}

}  // namespace
}  // namespace vantiro::service::testing

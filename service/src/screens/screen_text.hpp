#pragma once
// Tells a screen's title from its body in the lines read off its picture. Pure; any
// thread.
//
// Title: the line with the tallest words (each read with confidence over 30, at least
// three letters in the line), joined with the lines right above or below it whose words
// are about as tall (a wrapped title). Window chrome, clocks and footers are small or have
// no letters, so they lose. Bullets: the other lines, minus small text near the picture's
// edges (window chrome, page numbers, participant names) and lines without letters;
// misread bullet markers are stripped, and a line indented to the text of the bullet
// above it is that bullet's continuation.
#include <string>
#include <vector>

#include "screens/text_lines.hpp"

namespace vantiro::service::screens {

struct ScreenText {
  std::string title;                 // empty when the screen has no readable heading
  std::vector<std::string> bullets;  // in reading order, top to bottom
  // A cover: the title centred, at most one line under it, centred too.
  bool cover = false;
};

ScreenText screen_text(const ReadPage& page);

}  // namespace vantiro::service::screens

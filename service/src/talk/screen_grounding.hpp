#pragma once
// What was said set against what the screens showed around that time: a sentence that
// says what a line of a screen says (most of the line's content words, two at least) is
// that line, and the deck writes the screen's wording instead of the recogniser's. Also
// the names the screens show, which the meeting then knows (owners, the language model).
// Pure functions; any thread.
#include <optional>
#include <string>
#include <vector>

#include "talk/talk.hpp"

namespace vantiro::service::talk {

// A line read off a screen and when that screen was shown.
struct ScreenLine {
  std::string text;
  double shown_from_s = 0;
  double shown_to_s = 0;
};

// How far from a screen's showing a sentence may be said and still speak of it.
inline constexpr double kAroundScreen_s = 45;

// The screen line the sentence says, among those shown within kAroundScreen_s of `at_s`:
// the one sharing most of its content stems (at least two, and at least 60 % of the
// line's); none when no line is that close.
std::optional<std::string> grounded_line(const std::string& sentence, double at_s,
                                         const std::vector<ScreenLine>& lines);

// Whether a screen line can word an action item: a line of a list, not a title (every
// content word capitalised: "Interview Debrief for the Backend Role") and not a quote
// (between quote marks, or attributed: "... — Tom Becker"), which tell what a slide is
// about or what someone said, never what someone will do.
bool words_an_item(const std::string& line);

// Names shown on the screens ("Owner: Priya Nair", "with Contoso"): capitalised words that
// do not open their line, in lines of mostly lower-case words (so not a title in title case),
// that are not months or weekdays. Each once, as written.
std::vector<std::string> names_on_screens(const std::vector<ScreenLine>& lines);

}  // namespace vantiro::service::talk

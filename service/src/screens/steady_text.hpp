#pragma once
// Text that stays the same from screen to screen: a window's title, names under video
// tiles, "… is presenting", a footer. It belongs to what frames the slides, never to a
// slide, so it is neither a title nor a bullet. Pure; any thread.
#include <vector>

#include "screens/text_lines.hpp"

namespace vantiro::service::screens {

// Takes out of every page the lines that stand, with the same text (allowing for a
// letter or so read differently), at about the same place on every page, or on all but
// one of five or more. Fewer than three pages are left alone: two screens that share a
// heading are not enough to tell a frame from a slide.
void drop_steady_lines(std::vector<ReadPage>& pages);

}  // namespace vantiro::service::screens

#pragma once
// Finds the shared screen inside a meeting app's window: the part of the picture that
// changes from one distinct screen to the next (the slides), framed by parts that stay
// (the window title, a "… is presenting" banner, name tiles, a toolbar). Pure; any thread.
//
// From the small grey looks of every distinct screen: the cells whose grey level differs
// between screens (cells busy with motion, such as a speaker's video, left out) are
// grouped into patches; the largest patch is where the slides change. Its box then grows
// over the slide's own background, around any text the slides share, up to the frame
// around it. A box that reaches the picture's edges on three sides or covers most of it is
// a screen shared full size, not a window: nothing is found then, nor with fewer than two
// screens to compare.
#include <optional>
#include <vector>

#include "screens/slide_detector.hpp"

namespace vantiro::service {

// A part of a picture as shares of its width and height (0..1), so that it applies to the
// small looks and to the full pictures alike.
struct AreaShare {
  double left = 0;
  double top = 0;
  double right = 1;
  double bottom = 1;
};

struct ScreenLook {
  const GreyFrame* grey = nullptr;          // the screen's still picture, small and grey
  const std::vector<bool>* busy = nullptr;  // cells moving while it was shown; may be null
};

std::optional<AreaShare> find_shared_area(const std::vector<ScreenLook>& looks);

}  // namespace vantiro::service

#pragma once
// Cuts a part out of a screen picture: the shared slide out of a meeting app's window.
// Stateless; any thread.
#include "screens/deck_picture.hpp"
#include "screens/shared_area.hpp"
#include "vantiro/result.hpp"

namespace vantiro::service {

// The picture within `area`, its edges moved onto the slide's own edges: the area comes
// from small looks, a few pixels off either way, and the cut should neither keep a strip
// of the window's frame nor lose the slide's margin.
Result<DeckPicture> crop_picture(const DeckPicture& picture, const AreaShare& area);

}  // namespace vantiro::service

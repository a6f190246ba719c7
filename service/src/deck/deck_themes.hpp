#pragma once
// The looks of a deck: the colour theme gives the palette, the style the fonts, the
// title's place and decoration. Pure; any thread.
#include <string>

#include "deck/pptx_writer.hpp"

namespace vantiro::service {

// theme: blue, green, purple, orange, dark, warm; style: professional, creative, minimal,
// bold, dark. Unknown names fall back to blue and professional.
DeckDesign deck_design(const std::string& style, const std::string& theme);

}  // namespace vantiro::service

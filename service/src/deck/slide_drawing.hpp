#pragma once
// Draws the slide parts of a deck: one XML part per slide from its kind (title, bullets,
// picture), the design's colours, fonts and title placement, and the notes part of a
// slide's speaker notes. Pure; any thread.
#include <string>

#include "deck/pptx_writer.hpp"

namespace vantiro::service::pptx {

// The slide's XML part. A picture slide embeds its picture as relationship "rId2" and
// names it after `picture_number`, the picture's place among the deck's pictures.
std::string slide_xml(const DeckSlide& slide, const DeckDesign& design, int picture_number);

// The notes part for a slide's speaker notes, one paragraph per line.
std::string notes_slide_xml(const std::string& notes);

}  // namespace vantiro::service::pptx

#pragma once
// Writes a PresentationML deck (PPTX) with libzip from a list of laid-out slides.
// Stateless; any thread.
#include <string>
#include <vector>

#include "screens/deck_picture.hpp"
#include "vantiro/result.hpp"

namespace vantiro::service {

// Colours as six hex digits (RRGGBB).
struct DeckDesign {
  std::string background = "FFFFFF";
  std::string text = "111827";
  std::string muted = "4B5563";
  std::string accent = "2563EB";
  std::string accent_light = "93C5FD";
  std::string title_background;  // empty: same as `background`
  std::string title_text;        // empty: same as `text`
  bool accent_bar = true;        // a band of the accent colour above each title
  bool title_band = false;       // the title sits on a filled accent band
  int title_size_pt = 32;
  std::string font = "DejaVu Sans";
  std::string title_font;       // empty: same as `font`
  std::string title_colour;     // empty: same as `text`
  bool title_centered = false;  // otherwise at the left, over the text
  bool side_stripe = false;     // a band of the accent colour down the left edge
};

struct DeckSlide {
  enum class Kind { kTitle, kBullets, kPicture };
  Kind kind = Kind::kBullets;
  std::string title;                 // the slide's first text run
  std::string subtitle;              // a line under the title (title and picture slides)
  std::vector<std::string> bullets;  // one paragraph each (beside the picture on picture slides)
  DeckPicture picture;               // picture slides only
  std::string notes;                 // speaker notes; none when empty
  // A remark after a bullet of a text slide ("— completed"), in a run of its own, so that
  // the bullet's own run stays exactly its text.
  std::vector<std::string> bullet_tails = {};
};

// The whole deck as PPTX bytes. Text may hold any UTF-8; it is escaped here.
Result<std::string> write_pptx(const std::vector<DeckSlide>& slides, const DeckDesign& design,
                               const std::string& deck_title);

}  // namespace vantiro::service

#include "deck/deck_themes.hpp"

namespace vantiro::service {
namespace {

struct Palette {
  const char* accent;
  const char* accent_light;
  const char* background;
  const char* text;
  const char* muted;
};

Palette palette_for(const std::string& theme) {
  if (theme == "green")
    return {"059669", "A7F3D0", "FFFFFF", "0F2E24", "4B635A"};
  if (theme == "purple")
    return {"7C3AED", "DDD6FE", "FFFFFF", "1E1B4B", "5B5675"};
  if (theme == "orange")
    return {"EA580C", "FED7AA", "FFFFFF", "2A1608", "6B5546"};
  if (theme == "dark")
    return {"38BDF8", "1E293B", "111827", "F1F5F9", "94A3B8"};
  if (theme == "warm")
    return {"C2410C", "FDE68A", "FFFBEB", "3F2A14", "7C6A55"};
  return {"2563EB", "BFDBFE", "FFFFFF", "111827", "4B5563"};
}

}  // namespace

DeckDesign deck_design(const std::string& style, const std::string& theme) {
  Palette p = palette_for(theme);
  DeckDesign d;
  d.accent = p.accent;
  d.accent_light = p.accent_light;
  d.background = p.background;
  d.text = p.text;
  d.muted = p.muted;
  if (style == "dark" && theme != "dark") {
    // The dark style keeps the theme's accent on a dark page.
    d.background = "0F172A";
    d.text = "F1F5F9";
    d.muted = "94A3B8";
  }
  if (style == "creative") {
    // Serif type, centred titles in the accent colour, a stripe down the left edge and a
    // cover filled with the accent.
    d.font = "DejaVu Serif";
    d.title_font = "DejaVu Serif";
    d.title_colour = p.accent;
    d.title_centered = true;
    d.title_background = d.accent;
    d.title_text = "FFFFFF";
    d.accent_bar = false;
    d.side_stripe = true;
    d.title_size_pt = 34;
  } else if (style == "minimal") {
    // Light type, small titles, no decoration.
    d.font = "DejaVu Sans Light";
    d.title_font = "DejaVu Sans Light";
    d.accent_bar = false;
    d.title_size_pt = 26;
    d.muted = theme == "dark" ? d.muted : "6B7280";
  } else if (style == "bold") {
    // Condensed heavy titles on a filled band across the top.
    d.title_font = "DejaVu Sans Condensed";
    d.title_band = true;
    d.accent_bar = false;
    d.title_size_pt = 36;
  } else if (style == "dark") {
    d.side_stripe = true;
  }
  return d;
}

}  // namespace vantiro::service

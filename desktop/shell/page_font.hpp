#pragma once
// The interface's font family, found once for the page. Its style sheet lists several
// families so that it looks right wherever it runs, and the web view pays a font lookup
// per size and weight for every family it cannot find before it draws the first frame.
// The desktop finds on a thread at start-up which family of the list this machine draws,
// and hands the page the list from that family on: the same font, without the lookups.
//
// The family names handed to the page are the list's own; the names of the machine's
// fonts are only compared with them and never reach the page.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/font_catalog.hpp"

namespace vantiro::desktop {

// The interface's `--font` list, as written in its base style sheet.
extern const std::string_view kInterfaceFontList;

struct FontFamily {
  std::string name;     // unquoted and unescaped
  bool quoted = false;  // written as a string; otherwise one or more identifiers
  friend bool operator==(const FontFamily&, const FontFamily&) = default;
};

// The families of a CSS font-family list: quoted names ('…' or "…", a backslash escaping one
// character that is not a hexadecimal digit) and names of plain identifiers (letters, digits, '-',
// '_' and non-ASCII text, words joined by one space). Nullopt for anything else, an empty list
// included.
std::optional<std::vector<FontFamily>> parse_font_list(std::string_view css);

// The list as CSS: quoted names in double quotes with every character that could end or
// break the string escaped, identifier names as they are.
std::string font_list_css(std::span<const FontFamily> families);

// Whether `family` is one of the generic keywords the web view always finds a font for.
bool is_generic_family(const FontFamily& family);

// The list from the first family the web view finds on: a generic keyword always, a name
// when the catalog finds it. Empty when it finds none (the page's own list then stays).
std::vector<FontFamily> drawn_font_list(std::span<const FontFamily> families,
                                        const FontCatalog& catalog);

// The user style sheet that gives the page's `--font` the list from the family this
// machine draws on; empty when the list cannot be read or no family of it is found.
std::string page_font_style(std::string_view font_list, const FontCatalog& catalog);

}  // namespace vantiro::desktop

#include "shell/page_font.hpp"

#include <array>
#include <cctype>
#include <cstdio>

namespace vantiro::desktop {

// Keep in step with desktop/interface/src/styles/base.css (a test compares them).
const std::string_view kInterfaceFontList =
    "system-ui, 'Segoe UI', Cantarell, Ubuntu, 'Noto Sans', 'Helvetica Neue', Arial, sans-serif";

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool is_ident_char(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || byte >= 0x80;
}

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

void skip_spaces(std::string_view css, std::size_t& at) {
  while (at < css.size() && is_space(css[at]))
    ++at;
}

// A quoted name starting at the quote; advances past the closing quote.
std::optional<std::string> read_string(std::string_view css, std::size_t& at) {
  const char quote = css[at++];
  std::string name;
  while (at < css.size()) {
    const char c = css[at++];
    if (c == quote)
      return name;
    if (c == '\n' || c == '\r' || c == '\f')
      return std::nullopt;
    if (c == '\\') {
      // A character escape; hexadecimal escapes and escaped line ends are not read.
      if (at == css.size() || std::isxdigit(static_cast<unsigned char>(css[at])) ||
          css[at] == '\n' || css[at] == '\r' || css[at] == '\f') {
        return std::nullopt;
      }
      name += css[at++];
      continue;
    }
    name += c;
  }
  return std::nullopt;
}

// Identifiers separated by white space, up to the next comma or the end.
std::optional<std::string> read_identifiers(std::string_view css, std::size_t& at) {
  std::string name;
  while (at < css.size() && css[at] != ',') {
    const std::size_t start = at;
    while (at < css.size() && is_ident_char(css[at]))
      ++at;
    if (at == start)
      return std::nullopt;
    if (!name.empty())
      name += ' ';
    name.append(css.substr(start, at - start));
    skip_spaces(css, at);
  }
  // An identifier never starts with a digit, nor with '-' and a digit.
  if (name.empty() || (name[0] >= '0' && name[0] <= '9') ||
      (name[0] == '-' && name.size() > 1 && name[1] >= '0' && name[1] <= '9')) {
    return std::nullopt;
  }
  return name;
}

void append_escaped(std::string& out, std::string_view name) {
  out += '"';
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      // A control character as a hexadecimal escape; the space ends the escape.
      std::array<char, 8> escape{};
      std::snprintf(escape.data(), escape.size(), "\\%x ", byte == 0 ? 0xfffdU : byte);
      out += escape.data();
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace

std::optional<std::vector<FontFamily>> parse_font_list(std::string_view css) {
  std::vector<FontFamily> families;
  std::size_t at = 0;
  for (;;) {
    skip_spaces(css, at);
    if (at == css.size())
      return std::nullopt;  // an empty list, or nothing after a comma
    FontFamily family;
    if (css[at] == '"' || css[at] == '\'') {
      std::optional<std::string> name = read_string(css, at);
      if (!name || name->empty())
        return std::nullopt;
      family = FontFamily{std::move(*name), true};
      skip_spaces(css, at);
    } else {
      std::optional<std::string> name = read_identifiers(css, at);
      if (!name)
        return std::nullopt;
      family = FontFamily{std::move(*name), false};
    }
    families.push_back(std::move(family));
    if (at == css.size())
      return families;
    if (css[at] != ',')
      return std::nullopt;
    ++at;
  }
}

std::string font_list_css(std::span<const FontFamily> families) {
  std::string css;
  for (const FontFamily& family : families) {
    if (!css.empty())
      css += ", ";
    if (family.quoted)
      append_escaped(css, family.name);
    else
      css += family.name;
  }
  return css;
}

bool is_generic_family(const FontFamily& family) {
  if (family.quoted)
    return false;
  std::string name;
  for (const char c : family.name)
    name += ascii_lower(c);
  // What the web view hands fontconfig for these is always taken; other keywords (such as
  // system-ui) are looked up like any family name.
  return name == "serif" || name == "sans-serif" || name == "monospace" || name == "cursive" ||
         name == "fantasy";
}

std::vector<FontFamily> drawn_font_list(std::span<const FontFamily> families,
                                        const FontCatalog& catalog) {
  for (std::size_t at = 0; at < families.size(); ++at) {
    if (is_generic_family(families[at]) || catalog.finds(families[at].name))
      return {families.begin() + static_cast<std::ptrdiff_t>(at), families.end()};
  }
  return {};
}

std::string page_font_style(std::string_view font_list, const FontCatalog& catalog) {
  const std::optional<std::vector<FontFamily>> families = parse_font_list(font_list);
  if (!families)
    return {};
  const std::vector<FontFamily> drawn = drawn_font_list(*families, catalog);
  if (drawn.empty())
    return {};
  // A user sheet's important declaration wins over the page's own, which stays as the
  // list a plain browser uses.
  return ":root { --font: " + font_list_css(drawn) + " !important; }";
}

}  // namespace vantiro::desktop

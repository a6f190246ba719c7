// The family the page is handed: the first of its list this machine draws, the list read
// and written back as CSS without letting a name break out of its string, and the list
// kept in step with the interface's style sheet.
#include "shell/page_font.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vantiro::desktop {
namespace {

// Answers from a fixed set of exact names, so results do not depend on the fonts of the machine
// running the tests, and it records each lookup so tests can check which names were asked for and
// in what order.
class FakeCatalog final : public FontCatalog {
 public:
  explicit FakeCatalog(std::set<std::string> installed) : installed_(std::move(installed)) {}
  bool finds(const std::string& family) const override {
    asked.push_back(family);
    return installed_.count(family) > 0;
  }
  // Mutable because finds is const but must record the call. It is never cleared, so a catalog
  // used for several calls gathers the names of all of them.
  mutable std::vector<std::string> asked;

 private:
  std::set<std::string> installed_;
};

// Uses EXPECT because the fatal ASSERT macros can only be used in functions returning void. An
// unreadable list is recorded as a failure, and the test goes on with an empty list.
std::vector<FontFamily> families(std::string_view css) {
  auto parsed = parse_font_list(css);
  EXPECT_TRUE(parsed) << css;
  return parsed.value_or(std::vector<FontFamily>{});
}

TEST(PageFontTest, TheFirstFamilyFoundWinsAndTheRestOfTheListStays) {
  struct Case {
    std::string list;
    std::set<std::string> installed;
    std::string drawn;               // the list handed to the page; empty: none
    std::vector<std::string> asked;  // the names looked up, in order
  };
  // In the first case system-ui and Segoe UI are not installed and are dropped, Cantarell is
  // found, and the rest is kept without a lookup: Ubuntu stays but is not among the names asked.
  // The "Serif" case shows that generic keywords match in either case and keep their spelling.
  // With no match and no generic keyword the result is empty.
  const std::vector<Case> cases = {
      {"system-ui, 'Segoe UI', Cantarell, Ubuntu, sans-serif",
       {"Cantarell", "Ubuntu"},
       "Cantarell, Ubuntu, sans-serif",
       {"system-ui", "Segoe UI", "Cantarell"}},
      {"system-ui, 'Segoe UI', Cantarell, sans-serif",
       {"system-ui", "Cantarell"},
       "system-ui, \"Segoe UI\", Cantarell, sans-serif",
       {"system-ui"}},
      {"'Noto Sans', Arial, sans-serif", {}, "sans-serif", {"Noto Sans", "Arial"}},
      {"'Noto Sans', Arial, Serif", {}, "Serif", {"Noto Sans", "Arial"}},
      // A generic keyword is always drawn, so the names after it are not looked up.
      {"monospace, 'DejaVu Sans'", {"DejaVu Sans"}, "monospace, \"DejaVu Sans\"", {}},
      // Quoted, it is a family name like any other.
      {"'sans-serif', 'DejaVu Sans'",
       {"DejaVu Sans"},
       "\"DejaVu Sans\"",
       {"sans-serif", "DejaVu Sans"}},
      {"'Noto Sans', Arial", {}, "", {"Noto Sans", "Arial"}},
  };
  for (const Case& c : cases) {
    // A new catalog for each case keeps the recorded names of one case out of the next.
    FakeCatalog catalog(c.installed);
    const std::vector<FontFamily> drawn = drawn_font_list(families(c.list), catalog);
    EXPECT_EQ(font_list_css(drawn), c.drawn) << c.list;
    EXPECT_EQ(catalog.asked, c.asked) << c.list;
  }
}

TEST(PageFontTest, TheStyleSheetSetsTheListFromTheDrawnFamilyOrNothing) {
  FakeCatalog cantarell({"Cantarell"});
  EXPECT_EQ(page_font_style("system-ui, Cantarell, 'Noto Sans', sans-serif", cantarell),
            ":root { --font: Cantarell, \"Noto Sans\", sans-serif !important; }");
  FakeCatalog none({});
  EXPECT_EQ(page_font_style("system-ui, Cantarell, sans-serif", none),
            ":root { --font: sans-serif !important; }");
  // With nothing to draw, the result is an empty string rather than a rule with an empty value.
  EXPECT_EQ(page_font_style("system-ui, Cantarell", none), "");
  EXPECT_EQ(page_font_style("system-ui; color: red", cantarell), "");
  // These names come from the first call alone: the search stopped at Cantarell, so Noto Sans was
  // not looked up, and the list with "; color: red" added no names.
  const std::vector<std::string> asked = {"system-ui", "Cantarell"};
  EXPECT_EQ(cantarell.asked, asked) << "an unreadable list is not looked up";
}

TEST(PageFontTest, ReadsTheFamiliesOfAList) {
  struct Case {
    std::string css;
    std::vector<FontFamily> families;
  };
  // The flag is true for a quoted name. Runs of blanks in an unquoted name shrink to one space, so
  // "Noto   Sans\tUI" reads as "Noto Sans UI". In quoted names a backslash before a quote or
  // another backslash is removed, and the other kind of quote needs none.
  const std::vector<Case> cases = {
      {"sans-serif", {{"sans-serif", false}}},
      {" system-ui ,'Segoe UI',\"Helvetica Neue\" , Arial ",
       {{"system-ui", false}, {"Segoe UI", true}, {"Helvetica Neue", true}, {"Arial", false}}},
      {"Noto   Sans\tUI, _x-1", {{"Noto Sans UI", false}, {"_x-1", false}}},
      {"'It\\'s', \"a\\\\b\", \"c'd\"", {{"It's", true}, {"a\\b", true}, {"c'd", true}}},
      {"Fira Sans \xc3\xa9t\xc3\xa9", {{"Fira Sans \xc3\xa9t\xc3\xa9", false}}},
  };
  for (const Case& c : cases) {
    // Comparing whole optionals makes a refused list an ordinary failed check, with no value read
    // from an empty optional.
    EXPECT_EQ(parse_font_list(c.css), std::optional(c.families)) << c.css;
  }
}

TEST(PageFontTest, RefusesWhatIsNotAFamilyList) {
  // A single bad entry refuses the whole list, as "a,,b" does, rather than being skipped. Numeric
  // escapes such as \41 are refused as well, unlike the escaped quotes and backslashes accepted
  // above.
  for (const std::string css :
       {"", "  ", "a,", ",a", "a,,b", "'open", "'a' b", "\"\"", "a; color: red", "a}b", "a{", "1a",
        "-2a", "'a\\41 b'", "'a\nb'", "a/**/b", "a !important", "url(x)"}) {
    EXPECT_EQ(parse_font_list(css), std::nullopt) << css;
  }
}

TEST(PageFontTest, WritesNamesThatCannotLeaveTheirString) {
  const std::vector<FontFamily> tricky = {{"Evil\"; } body { color: red", true},
                                          {"back\\slash", true},
                                          {"it's", true},
                                          {"</style><script>", true},
                                          {"Noto Sans", false},
                                          {"a*/b/*", true}};
  const std::string css = font_list_css(tricky);
  // Reading the text back must give the same names and the same quoted flags. If a quote or
  // backslash were written unescaped, a name would end early and the lists would differ.
  EXPECT_EQ(parse_font_list(css), std::optional(tricky)) << css;
  EXPECT_NE(css.find("\"Evil\\\"; }"), std::string::npos) << css;

  // Control characters become hexadecimal escapes closed by a space.
  const std::vector<FontFamily> controls = {{std::string("a\nb\x7f") + '\0' + "c", true}};
  // Newline becomes \a, 0x7f becomes \7f, and NUL becomes \fffd, the replacement character, as CSS
  // has no escape for NUL. The closing space matters: without it "\a" followed by "b" would read
  // as the single escape \ab.
  EXPECT_EQ(font_list_css(controls), "\"a\\a b\\7f \\fffd c\"");
}

TEST(PageFontTest, TheListIsTheInterfaceStyleSheets) {
  std::ifstream file(VANTIRO_INTERFACE_BASE_CSS);
  ASSERT_TRUE(file) << VANTIRO_INTERFACE_BASE_CSS;
  std::stringstream text;
  text << file.rdbuf();
  const std::string sheet = text.str();
  // The colon is part of the search, so a longer property name such as --font-size does not match.
  const std::size_t start = sheet.find("--font:");
  ASSERT_NE(start, std::string::npos);
  const std::size_t end = sheet.find(';', start);
  ASSERT_NE(end, std::string::npos);
  // 7 is the length of "--font:". For "--font: Arial;" start is 0 and end is 13, so 6 characters
  // are taken: " Arial".
  const std::string value = sheet.substr(start + 7, end - start - 7);
  // The parsed lists are compared, not the text, so spacing and the kind of quotes may differ
  // between the two.
  EXPECT_EQ(parse_font_list(value), parse_font_list(kInterfaceFontList)) << value;
  // Two unreadable lists would both give nullopt and pass the comparison above, so one of them
  // must be shown to parse.
  EXPECT_TRUE(parse_font_list(kInterfaceFontList));
}

}  // namespace
}  // namespace vantiro::desktop

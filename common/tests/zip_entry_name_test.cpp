// Which ZIP entry names the desktop lets the page read and the service accepts in an
// uploaded deck: names that stay inside their folder when written out.
#include <gtest/gtest.h>

#include <string>

#include "vantiro/zip_entry_name.hpp"

namespace vantiro {
namespace {

struct NameCase {
  std::string name;
  bool safe;
};

class ZipEntryNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ZipEntryNameTest, JudgesTheName) {
  EXPECT_EQ(is_safe_zip_entry_name(GetParam().name), GetParam().safe) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, ZipEntryNameTest,
    ::testing::Values(
        // What decks and slide archives hold.
        NameCase{"ppt/presentation.xml", true}, NameCase{"[Content_Types].xml", true},
        NameCase{"ppt/slides/_rels/slide1.xml.rels", true}, NameCase{"ppt/media/", true},
        NameCase{"slide 1.png", true}, NameCase{"a..b/c..", true}, NameCase{"..a/b", true},
        NameCase{"ppt/./x.xml", true}, NameCase{"ab:c", true}, NameCase{"dia/é.png", true},
        // Empty, or leaving the folder.
        NameCase{"", false}, NameCase{"..", false}, NameCase{"../x", false},
        NameCase{"a/../../x", false}, NameCase{"a/..", false}, NameCase{"/etc/cron", false},
        NameCase{"a\\..\\x", false}, NameCase{"a\\b", false}, NameCase{"C:/x", false},
        NameCase{"c:x", false},
        // Control characters, NUL included.
        NameCase{std::string("a\0b", 3), false}, NameCase{"a\nb", false}, NameCase{"a\tb", false},
        NameCase{"a\x7f", false}, NameCase{"\x1b[2Jx", false}),
    [](const ::testing::TestParamInfo<NameCase>& name_case) {
      return (name_case.param.safe ? "safe_" : "unsafe_") + std::to_string(name_case.index);
    });

}  // namespace
}  // namespace vantiro

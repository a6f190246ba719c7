/*
 * Pins the UTF-8 and trimming helpers at byte level; non-ASCII input and results are written as
 * escapes, so the source file's encoding cannot change a case.
 */
#include <gtest/gtest.h>

#include "commands/text.hpp"

namespace vantiro::desktop {
namespace {

TEST(Utf8, LossyDecodingReplacesEachInvalidByte) {
  EXPECT_EQ(utf8_lossy("plain"), "plain");
  EXPECT_EQ(utf8_lossy("caf\xC3\xA9"), "caf\xC3\xA9");
  // The literal is split because a hex escape swallows following hex digits: "\xFFb" would be one
  // escape.
  EXPECT_EQ(utf8_lossy("a\xFF"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(utf8_lossy("\xE2\x82"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // truncated sequence
  EXPECT_EQ(utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  EXPECT_TRUE(is_valid_utf8("\xF0\x9F\x8E\xA5"));
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));  // overlong "/"
}

TEST(Trim, RemovesAsciiAndUnicodeSpacesAtBothEndsOnly) {
  EXPECT_EQ(trim_whitespace("  OK more \r"), "OK more");
  EXPECT_EQ(trim_whitespace("\t\n "), "");
  EXPECT_EQ(trim_whitespace("\xC2\xA0OK\xE3\x80\x80"), "OK");
  EXPECT_EQ(trim_whitespace("O K"), "O K");
}

}  // namespace
}  // namespace vantiro::desktop

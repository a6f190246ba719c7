// Reading a route's arguments from the page's JSON: what each reader takes, and the numbers
// at the edges of its range, which the JSON parser stores in different kinds.
#include "shell/route_args.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantiro::desktop {
namespace {

// Uses EXPECT because a function that returns a value cannot use ASSERT. On bad JSON it records
// the failure and returns an empty object, so the caller still has something to read from.
route_args::Json body(const std::string& text) {
  auto parsed = route_args::object(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : route_args::Json::object();
}

TEST(RouteArgs, IntegersOutsideTheSignedRangeAreRefused) {
  struct Case {
    std::string value;
    std::optional<std::int64_t> read;  // nullopt: refused
  };
  // 9223372036854775808 is one past INT64_MAX and must not wrap to a negative number; likewise
  // 18446744073709551615 must not turn into -1. "1e3" is refused although its value is whole,
  // because it is written as a floating-point number.
  const std::vector<Case> cases = {
      {"0", 0},
      {"7", 7},
      {"-1", -1},
      {"-0", 0},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"18446744073709551615", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"1.5", std::nullopt},
      {"1e3", std::nullopt},
      {"\"7\"", std::nullopt},
      {"true", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& c : cases) {
    // The value is pasted into the JSON as it stands, so "\"7\"" reaches the reader as a string
    // and not as the number 7.
    const auto read = route_args::integer(body("{\"handle\": " + c.value + "}"), "handle");
    ASSERT_EQ(read.ok(), c.read.has_value()) << c.value;
    if (c.read)
      EXPECT_EQ(*read, *c.read) << c.value;
    else
      EXPECT_EQ(read.error(), "invalid argument `handle`: expected an integer") << c.value;
  }
  // A missing field is an error for this reader, while optional_count accepts one.
  EXPECT_FALSE(route_args::integer(body("{}"), "handle"));
}

TEST(RouteArgs, CountsAreWholeNumbersFromZeroToTheUnsignedMaximum) {
  struct Case {
    std::string value;
    std::optional<std::uint64_t> read;  // nullopt: refused
  };
  // The range here reaches up to UINT64_MAX, so 9223372036854775808, refused as an integer above,
  // is accepted. An explicit null is refused; only leaving the field out counts as no value.
  const std::vector<Case> cases = {
      {"0", 0},
      {"-0", 0},
      {"4096", 4096},
      {"9223372036854775808", 9223372036854775808u},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"-1", std::nullopt},
      {"-9223372036854775808", std::nullopt},
      {"0.5", std::nullopt},
      {"\"1\"", std::nullopt},
      {"false", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto read = route_args::optional_count(body("{\"offset\": " + c.value + "}"), "offset");
    ASSERT_EQ(read.ok(), c.read.has_value()) << c.value;
    // The result holds an optional of its own, so the comparison checks both that a count is
    // present and what it is.
    if (c.read)
      EXPECT_EQ(*read, c.read) << c.value;
    else
      EXPECT_EQ(read.error(), "invalid argument `offset`: expected a non-negative integer")
          << c.value;
  }
  const auto missing = route_args::optional_count(body("{}"), "offset");
  // Success and absence are separate: the result is ok, and the optional inside it is empty.
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, std::nullopt);
  // Arguments built in code hold small numbers as signed: those of 0 or more still count.
  const route_args::Json built = {{"offset", std::int64_t{12}}, {"length", std::int64_t{-3}}};
  ASSERT_TRUE(route_args::optional_count(built, "offset"));
  EXPECT_EQ(*route_args::optional_count(built, "offset"), 12u);
  // The sign has to be checked before converting to unsigned, where -3 would become
  // 18446744073709551613.
  EXPECT_FALSE(route_args::optional_count(built, "length"));
}

}  // namespace
}  // namespace vantiro::desktop

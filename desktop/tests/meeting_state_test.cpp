/*
 * Runs the recording commands against a fake backend with a settable clock and reads the state
 * back through get_meeting_state. Each test has its own backend, and the state lives there between
 * calls. Whole JSON dumps are compared, so field names, types and order all count; "recording"
 * before "app_name" is not alphabetical.
 */
#include <gtest/gtest.h>

#include "tests/fake_backend.hpp"

namespace vantiro::desktop {
namespace {

using testing::call;

// Fills in only the time of day; the date fields stay zero, so the result suits clock text such as
// 09:05:03 but is no valid calendar date.
std::tm at(int hour, int minute, int second) {
  std::tm time{};
  time.tm_hour = hour;
  time.tm_min = minute;
  time.tm_sec = second;
  return time;
}

Json state_of(const testing::FakeBackend& fake) {
  return call(fake.commands(), "get_meeting_state", Json::object()).value;
}

TEST(MeetingState, StartsEmpty) {
  testing::FakeBackend fake;
  EXPECT_EQ(state_of(fake).dump(),
            R"({"recording":false,"app_name":"","start_time":"","elapsed_seconds":0})");
}

TEST(MeetingState, StartRecordsAppAndLocalTimeStopKeepsTheTime) {
  testing::FakeBackend fake;
  fake.env->now = at(9, 5, 3);
  ASSERT_TRUE(call(fake.commands(), "start_recording", {{"appName", "Zoom"}}).value.is_null());
  EXPECT_EQ(state_of(fake).dump(),
            R"({"recording":true,"app_name":"Zoom","start_time":"09:05:03","elapsed_seconds":0})");

  ASSERT_TRUE(call(fake.commands(), "stop_recording", Json::object()).value.is_null());
  EXPECT_EQ(state_of(fake).dump(),
            R"({"recording":false,"app_name":"","start_time":"09:05:03","elapsed_seconds":0})");
}

TEST(MeetingState, RestartOverwritesAndEmptyNameIsAccepted) {
  testing::FakeBackend fake;
  fake.env->now = at(23, 59, 59);
  ASSERT_TRUE(call(fake.commands(), "start_recording", {{"appName", "Webex"}}).ok());
  // Starts again without a stop, at an earlier time of day, as after midnight: 00:00:07 simply
  // replaces 23:59:59.
  fake.env->now = at(0, 0, 7);
  ASSERT_TRUE(call(fake.commands(), "start_recording", {{"appName", ""}}).ok());
  EXPECT_EQ(state_of(fake).dump(),
            R"({"recording":true,"app_name":"","start_time":"00:00:07","elapsed_seconds":0})");
}

TEST(MeetingState, StopWithoutStartLeavesTheInitialValues) {
  testing::FakeBackend fake;
  ASSERT_TRUE(call(fake.commands(), "stop_recording", Json::object()).ok());
  EXPECT_EQ(state_of(fake).dump(),
            R"({"recording":false,"app_name":"","start_time":"","elapsed_seconds":0})");
}

}  // namespace
}  // namespace vantiro::desktop

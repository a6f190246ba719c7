/*
 * Checks how the settings record passes between JSON and AppSettings, and how the commands that
 * read and replace it behave. read_app_settings gives either a full record or an error naming the
 * offending key, and to_json turns a record back, so accepted values are checked by a round trip.
 * The command cases do the same through a backend, which holds one record that changes only when
 * an update is accepted as a whole.
 */
#include <gtest/gtest.h>

#include "commands/backend.hpp"
#include "state/app_settings.hpp"
#include "tests/fake_backend.hpp"

namespace vantiro::desktop {
namespace {

// A complete, valid record that the other cases alter. It is always parsed and dumped before a
// comparison, so both sides are text from the same writer.
const char* kDefaultsJson =
    R"({"auto_record":false,"detect_zoom":true,"detect_teams":true,"detect_meet":true,)"
    R"("detect_webex":false,"detect_slack":false,"launch_at_login":false,)"
    R"("auto_stop_minutes":60,"min_recording_seconds":120,"default_style":"professional",)"
    R"("default_theme":"blue","max_slides":10,"keep_recordings_days":7})";

// Replaces the key or adds it if it is new. Everything else stays valid, so a refusal can only be
// due to this one key.
Json defaults_with(const std::string& key, Json value) {
  Json settings = Json::parse(kDefaultsJson);
  settings[key] = std::move(value);
  return settings;
}

TEST(AppSettingsJson, DefaultsSerialiseWithKeysInDeclaredOrder) {
  // Compares text and not values, so the way a number is written counts too: 60 and 60.0 would be
  // equal as values but differ here.
  EXPECT_EQ(to_json(AppSettings{}).dump(), Json::parse(kDefaultsJson).dump());
}

struct ReadCase {
  const char* name;
  std::string key;
  Json value;
  bool accepted;
};

class AppSettingsReadValue : public ::testing::TestWithParam<ReadCase> {};

TEST_P(AppSettingsReadValue, AcceptsOnlyValuesOfTheRightShape) {
  const ReadCase& c = GetParam();
  auto read = read_app_settings(defaults_with(c.key, c.value));
  ASSERT_EQ(read.ok(), c.accepted) << (read.ok() ? "accepted" : read.error());
  if (c.accepted) {
    // An accepted value has to come back unchanged: 500 minutes stays 500 and is not pulled into a
    // narrower range.
    EXPECT_EQ(to_json(*read)[c.key], c.value);
  } else {
    EXPECT_NE(read.error().find(c.key), std::string::npos) << read.error();
  }
}

// Numbers have to be whole and fit 32 unsigned bits: 4294967295 passes and 4294967296 does not.
// 60.0 and 6e1 are refused although both equal 60, because a number written that way is parsed as
// floating point. Texts are checked for type only, so an unlisted theme and an empty style pass.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppSettingsReadValue,
    ::testing::Values(ReadCase{"zero", "auto_stop_minutes", Json::parse("0"), true},
                      ReadCase{"above_screen_range", "auto_stop_minutes", Json::parse("500"), true},
                      ReadCase{"u32_max", "max_slides", Json::parse("4294967295"), true},
                      ReadCase{"above_u32", "max_slides", Json::parse("4294967296"), false},
                      ReadCase{"negative", "auto_stop_minutes", Json::parse("-1"), false},
                      ReadCase{"fraction", "auto_stop_minutes", Json::parse("2.5"), false},
                      ReadCase{"whole_with_fraction", "auto_stop_minutes", Json::parse("60.0"),
                               false},
                      ReadCase{"exponent", "auto_stop_minutes", Json::parse("6e1"), false},
                      ReadCase{"number_as_string", "keep_recordings_days", Json("7"), false},
                      ReadCase{"bool_as_number", "auto_record", Json::parse("1"), false},
                      ReadCase{"bool_null", "detect_zoom", Json(nullptr), false},
                      ReadCase{"unlisted_theme", "default_theme", Json("warm"), true},
                      ReadCase{"empty_style", "default_style", Json(""), true},
                      ReadCase{"style_number", "default_style", Json::parse("3"), false}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(AppSettingsRead, NamesTheFirstMissingKeyInDeclaredOrder) {
  Json settings = Json::parse(kDefaultsJson);
  settings.erase("keep_recordings_days");
  // Erased second but declared first. The error names this key, so the order of declaration
  // decides and not the order of removal.
  settings.erase("max_slides");
  auto read = read_app_settings(settings);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "missing field `max_slides`");
}

TEST(AppSettingsRead, IgnoresUnknownKeysAndRefusesNonObjects) {
  Json settings = defaults_with("colour_scheme", "dark");
  auto read = read_app_settings(settings);
  ASSERT_TRUE(read.ok());
  // The unknown key causes no error, but it isn't stored either.
  EXPECT_FALSE(to_json(*read).contains("colour_scheme"));
  EXPECT_FALSE(read_app_settings(Json::array()).ok());
}

class SettingsCommands : public ::testing::Test {
 protected:
  // GoogleTest creates a new fixture object for each test, so no test sees settings changed by
  // another.
  testing::FakeBackend fake;
};

TEST_F(SettingsCommands, UpdateReplacesTheWholeRecordAndGetReadsItBack) {
  Json sent = defaults_with("auto_record", true);
  sent["auto_stop_minutes"] = 500;
  sent["default_theme"] = "warm";
  sent["unused_key"] = 1;
  auto update = testing::call(fake.commands(), "update_settings", {{"settings", sent}});
  ASSERT_TRUE(update.ok()) << update.error;
  EXPECT_TRUE(update.value.is_null());

  // The key was accepted in the update but must not come back, so it is taken out of the expected
  // record before the texts are compared.
  sent.erase("unused_key");
  EXPECT_EQ(testing::call(fake.commands(), "get_settings", Json::object()).value.dump(),
            sent.dump());
}

TEST_F(SettingsCommands, RefusedUpdateKeepsThePreviousRecord) {
  // Differs from the defaults in one value, so the last check also notices a refused update that
  // fell back to the defaults.
  Json first = defaults_with("auto_record", true);
  ASSERT_TRUE(testing::call(fake.commands(), "update_settings", {{"settings", first}}).ok());

  Json broken = defaults_with("auto_stop_minutes", 2.5);
  auto refused = testing::call(fake.commands(), "update_settings", {{"settings", broken}});
  // Reported as bad arguments and not as a failed command; the text has to point to the argument,
  // the command and the field.
  EXPECT_EQ(refused.status, CommandReply::Status::kBadArguments);
  EXPECT_NE(refused.error.find("settings"), std::string::npos);
  EXPECT_NE(refused.error.find("update_settings"), std::string::npos);
  EXPECT_NE(refused.error.find("auto_stop_minutes"), std::string::npos);

  Json missing = Json::parse(kDefaultsJson);
  missing.erase("keep_recordings_days");
  auto refused_missing = testing::call(fake.commands(), "update_settings", {{"settings", missing}});
  EXPECT_NE(refused_missing.error.find("keep_recordings_days"), std::string::npos);

  // Read after both refusals, one for a wrong value and one for a missing key, so neither may have
  // stored part of its record.
  EXPECT_EQ(testing::call(fake.commands(), "get_settings", Json::object()).value.dump(),
            first.dump());
}

TEST_F(SettingsCommands, EveryBackendStartsFromTheDefaults) {
  ASSERT_TRUE(testing::call(fake.commands(), "update_settings",
                            {{"settings", defaults_with("max_slides", 3)}})
                  .ok());
  // Created while the first backend still holds 3 for max_slides. Getting 10 here shows that the
  // record is neither shared between backends nor carried over.
  testing::FakeBackend restarted;
  EXPECT_EQ(testing::call(restarted.commands(), "get_settings", Json::object()).value.dump(),
            Json::parse(kDefaultsJson).dump());
}

}  // namespace
}  // namespace vantiro::desktop

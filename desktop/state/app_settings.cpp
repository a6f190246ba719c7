/*
 * Converts the settings record to and from JSON through one table that pairs each key with a
 * struct member. Writing visits the table to fill an object; reading visits it twice, first for
 * presence and then for types, and the member's type selects the matching read_field.
 */
#include "state/app_settings.hpp"

#include <array>
#include <limits>
#include <string_view>
#include <variant>

namespace vantiro::desktop {
namespace {

using Json = nlohmann::ordered_json;

// One row per key, in the record's declared order; reading and writing both walk it, so
// the JSON key order cannot drift from the struct.
using Field =
    std::variant<bool AppSettings::*, std::uint32_t AppSettings::*, std::string AppSettings::*>;
struct FieldDef {
  std::string_view key;
  Field field;
};

// A new setting needs a row here and a higher count. With the count raised but no row added, the
// array would end in an entry with an empty key and a null member pointer.
constexpr std::array<FieldDef, 13> kFields{{
    {"auto_record", &AppSettings::auto_record},
    {"detect_zoom", &AppSettings::detect_zoom},
    {"detect_teams", &AppSettings::detect_teams},
    {"detect_meet", &AppSettings::detect_meet},
    {"detect_webex", &AppSettings::detect_webex},
    {"detect_slack", &AppSettings::detect_slack},
    {"launch_at_login", &AppSettings::launch_at_login},
    {"auto_stop_minutes", &AppSettings::auto_stop_minutes},
    {"min_recording_seconds", &AppSettings::min_recording_seconds},
    {"default_style", &AppSettings::default_style},
    {"default_theme", &AppSettings::default_theme},
    {"max_slides", &AppSettings::max_slides},
    {"keep_recordings_days", &AppSettings::keep_recordings_days},
}};

// The value is printed as JSON, so the string "60" appears in quotes and can be told from the
// number 60.
std::string type_error(std::string_view key, std::string_view expected, const Json& value) {
  return "invalid type for `" + std::string(key) + "`: expected " + std::string(expected) +
         ", found " + value.dump();
}

Status read_field(const Json& value, std::string_view key, bool& out) {
  if (!value.is_boolean())
    return make_error(type_error(key, "a boolean", value));
  out = value.get<bool>();
  return {};
}

Status read_field(const Json& value, std::string_view key, std::string& out) {
  if (!value.is_string())
    return make_error(type_error(key, "a string", value));
  out = value.get<std::string>();
  return {};
}

// nlohmann keeps "60" as an integer and "60.0" or "6e1" as a float, so the JSON type alone
// tells a whole number written without fraction or exponent.
Status read_field(const Json& value, std::string_view key, std::uint32_t& out) {
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= kMax) {
    out = static_cast<std::uint32_t>(value.get<std::uint64_t>());
    return {};
  }
  // Takes whole numbers stored as signed, such as one built from a C++ int. Unsigned values too
  // large for the branch above also arrive here and fail: 4294967296 exceeds the maximum, and
  // 18446744073709551615 turns into -1.
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0 &&
      value.get<std::int64_t>() <= static_cast<std::int64_t>(kMax)) {
    out = static_cast<std::uint32_t>(value.get<std::int64_t>());
    return {};
  }
  return make_error(type_error(key, "an integer from 0 to 4294967295", value));
}

}  // namespace

Json to_json(const AppSettings& settings) {
  Json object = Json::object();
  for (const auto& def : kFields) {
    std::visit([&](auto member) { object[std::string(def.key)] = settings.*member; }, def.field);
  }
  return object;
}

Result<AppSettings> read_app_settings(const Json& object) {
  if (!object.is_object())
    return make_error("expected a settings object, found " + object.dump());
  // Presence is checked for the whole table first, so a missing key is reported ahead of a wrong
  // type: {"auto_record": 1} is answered with the missing `detect_zoom`.
  for (const auto& def : kFields) {
    if (!object.contains(def.key))
      return make_error("missing field `" + std::string(def.key) + "`");
  }
  // Filled locally, so an error halfway leaves the caller with no partly read record.
  AppSettings settings;
  for (const auto& def : kFields) {
    const Json& value = object.at(std::string(def.key));
    Status status = std::visit(
        [&](auto member) { return read_field(value, def.key, settings.*member); }, def.field);
    if (!status)
      return make_error(status.error());
  }
  return settings;
}

}  // namespace vantiro::desktop

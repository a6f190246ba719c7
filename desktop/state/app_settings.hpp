#pragma once
// The user's settings record. It lives in memory only: the interface sends its whole copy
// on every change and nothing in the backend acts on the values.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "vantiro/result.hpp"

namespace vantiro::desktop {

struct AppSettings {
  bool auto_record = false;
  bool detect_zoom = true;
  bool detect_teams = true;
  bool detect_meet = true;
  bool detect_webex = false;
  bool detect_slack = false;
  bool launch_at_login = false;
  std::uint32_t auto_stop_minutes = 60;
  std::uint32_t min_recording_seconds = 120;
  std::string default_style = "professional";
  std::string default_theme = "blue";
  std::uint32_t max_slides = 10;
  std::uint32_t keep_recordings_days = 7;

  bool operator==(const AppSettings&) const = default;
};

// The JSON form: exactly the thirteen keys, in declaration order.
nlohmann::ordered_json to_json(const AppSettings& settings);

// Reads a whole settings object. All thirteen keys must be present (the error names the
// first missing one in declaration order); unknown keys are ignored; the four counts must
// be whole JSON integers in 0..4294967295 written without fraction or exponent. The
// record is taken whole or not at all.
Result<AppSettings> read_app_settings(const nlohmann::ordered_json& object);

}  // namespace vantiro::desktop

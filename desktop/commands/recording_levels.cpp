/*
 * Turns the recorder's levels line into the page's JSON answer, or supplies an answer of the same
 * shape with every value null. Parsing is left to recorder_protocol, and a line it refuses becomes
 * an error.
 */
#include "commands/recording_levels.hpp"

#include <optional>
#include <string>

#include "commands/text.hpp"
#include "vantiro/recorder_protocol.hpp"

namespace vantiro::desktop {

namespace {

template <typename T>
Json or_null(const std::optional<T>& value) {
  // Tests presence, not the number, so a measured 0 stays 0.
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

Json no_recording_levels() {
  return Json{{"system", nullptr},
              {"microphone", nullptr},
              {"seconds_silent", Json{{"system", nullptr}, {"microphone", nullptr}}}};
}

Reply parse_levels_reply(std::string_view line) {
  const auto levels = recorder_protocol::parse_levels_reply(line);
  // The refused line may hold any bytes, so it is made valid UTF-8 before being quoted.
  if (!levels)
    return make_error("recorder failed: " + utf8_lossy(line));
  return Json{{"system", or_null(levels->system.dbfs)},
              {"microphone", or_null(levels->microphone.dbfs)},
              {"seconds_silent", Json{{"system", or_null(levels->system.seconds_silent)},
                                      {"microphone", or_null(levels->microphone.seconds_silent)}}}};
}

}  // namespace vantiro::desktop

#include "commands/recording_levels.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "commands/text.hpp"

namespace vantiro::desktop {

namespace {

// One "key=value" field: a finite number or "none" (null).
std::optional<Json> field_value(std::string_view value, bool whole_seconds) {
  if (value == "none")
    return Json(nullptr);
  if (whole_seconds) {
    long long seconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    if (error != std::errc() || end != value.data() + value.size() || seconds < 0)
      return std::nullopt;
    return Json(seconds);
  }
  double dbfs = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), dbfs);
  if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(dbfs))
    return std::nullopt;
  return Json(dbfs);
}

}  // namespace

Json no_recording_levels() {
  return Json{{"system", nullptr},
              {"microphone", nullptr},
              {"seconds_silent", Json{{"system", nullptr}, {"microphone", nullptr}}}};
}

Reply parse_levels_reply(std::string_view line) {
  const auto refuse = [&] { return make_error("recorder failed: " + utf8_lossy(line)); };
  constexpr std::string_view kWord = "LEVELS ";
  if (!line.starts_with(kWord))
    return refuse();
  std::string_view rest = line.substr(kWord.size());
  constexpr std::array<std::string_view, 4> kKeys = {"system", "microphone", "silent_system",
                                                     "silent_microphone"};
  std::array<Json, 4> values;
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    const auto end = rest.find(' ');
    const std::string_view part = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const auto equals = part.find('=');
    if (equals == std::string_view::npos || part.substr(0, equals) != kKeys[i])
      return refuse();
    auto value = field_value(part.substr(equals + 1), i >= 2);
    if (!value)
      return refuse();
    values[i] = std::move(*value);
  }
  if (!rest.empty())
    return refuse();
  return Json{{"system", values[0]},
              {"microphone", values[1]},
              {"seconds_silent", Json{{"system", values[2]}, {"microphone", values[3]}}}};
}

}  // namespace vantiro::desktop

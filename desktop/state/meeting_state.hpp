#pragma once
// The record of the meeting being recorded, kept by the meeting-state commands.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace vantiro::desktop {

struct MeetingState {
  bool recording = false;
  std::string app_name;
  std::string start_time;             // local wall-clock time "%H:%M:%S" of the last start
  std::uint64_t elapsed_seconds = 0;  // nothing advances it; it always reads 0

  bool operator==(const MeetingState&) const = default;
};

inline nlohmann::ordered_json to_json(const MeetingState& state) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object["recording"] = state.recording;
  object["app_name"] = state.app_name;
  object["start_time"] = state.start_time;
  object["elapsed_seconds"] = state.elapsed_seconds;
  return object;
}

}  // namespace vantiro::desktop

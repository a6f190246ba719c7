// The settings record as the page sends it (update_settings): any JSON text. A record is
// taken whole or not at all; one that is taken writes back to JSON that reads as the same
// record, and the command's argument check agrees with the reader. The app reads the
// page's JSON through route_args::object, which refuses bodies nested deeper than a few
// dozen levels; here it is parsed directly, and libFuzzer's input size keeps it far from
// the depths at which the JSON library's recursion overflows the stack.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/settings_commands.hpp"
#include "state/app_settings.hpp"
#include "support/fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vantiro::fuzz::check;
  const auto json = nlohmann::ordered_json::parse(data, data + size, nullptr, false);
  if (json.is_discarded())
    return 0;
  const auto record = vantiro::desktop::read_app_settings(json);
  check(vantiro::desktop::check_settings_argument(json).ok() == record.ok(),
        "the argument check takes what the reader takes");
  if (!record) {
    check(!record.error().empty(), "a refusal says why");
    return 0;
  }
  const auto written = vantiro::desktop::to_json(*record);
  check(written.size() == 13, "the record is written with its thirteen keys");
  for (const auto& [key, value] : written.items())
    check(json.at(key) == value, "the record holds exactly the values sent");
  const auto read_back = vantiro::desktop::read_app_settings(written);
  check(read_back.ok() && *read_back == *record, "the written record reads back the same");
  return 0;
}

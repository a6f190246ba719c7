// desktop-command-manifest: prints what the backend's command table declares, as JSON, for
// the check that the interface's typed command list (interface/src/platform/commands.ts)
// says the same: every command's name and argument keys with their JSON types, and the
// settings record's keys with theirs.
//   {"commands": {"<name>": {"<argument key>": "string" | "object", ...}, ...},
//    "settings": {"<key>": "boolean" | "number" | "string", ...}}
#include <iostream>

#include "state/app_settings.hpp"
#include "tests/fake_backend.hpp"

namespace {

using vantiro::desktop::ArgType;
using vantiro::desktop::Json;

const char* arg_type(ArgType type) {
  switch (type) {
    case ArgType::kString:
      return "string";
    case ArgType::kObject:
      return "object";
  }
  return "unknown";
}

const char* json_type(const Json& value) {
  if (value.is_boolean())
    return "boolean";
  if (value.is_number())
    return "number";
  if (value.is_string())
    return "string";
  return "object";
}

}  // namespace

int main() {
  vantiro::desktop::testing::FakeBackend backend;
  Json commands = Json::object();
  for (const auto& command : backend.commands().commands()) {
    Json args = Json::object();
    for (const auto& arg : command.args)
      args[std::string(arg.key)] = arg_type(arg.type);
    commands[std::string(command.name)] = std::move(args);
  }
  Json settings = Json::object();
  const Json defaults = to_json(vantiro::desktop::AppSettings{});
  for (const auto& [key, value] : defaults.items())
    settings[key] = json_type(value);
  std::cout << Json{{"commands", commands}, {"settings", settings}}.dump(2) << '\n';
  return 0;
}

#pragma once
// Reading a route's JSON arguments; every refusal is a 400 answer naming the argument.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/ipc_message.hpp"
#include "vantiro/result.hpp"

namespace vantiro::desktop::route_args {

using Json = nlohmann::ordered_json;

// How deep arrays and objects may nest in a body. The page's arguments are plain values
// and a settings record, three levels at most; the JSON library copies, prints and parses
// parts of nested values recursively, so a body nested some thousands deep would
// overflow the stack of whichever thread reads it.
inline constexpr std::size_t kMaxBodyNesting = 32;

// The body as a JSON object; an empty body is the empty object. A body nested deeper
// than kMaxBodyNesting is refused before it is parsed.
Result<Json> object(const std::string& body);
Result<std::string> string(const Json& args, std::string_view key);
Result<std::int64_t> integer(const Json& args, std::string_view key);
// Missing is nullopt; present must be an integer of at least 0 (a byte offset or count).
Result<std::optional<std::uint64_t>> optional_count(const Json& args, std::string_view key);
// Missing is `fallback`; present must be a boolean.
Result<bool> boolean(const Json& args, std::string_view key, bool fallback);

inline IpcResponse bad(const Error& error) {
  return IpcResponse::error(kStatusBadArgument, error.message);
}
inline IpcResponse bad(const std::string& text) {
  return IpcResponse::error(kStatusBadArgument, text);
}

}  // namespace vantiro::desktop::route_args

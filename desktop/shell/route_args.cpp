#include "shell/route_args.hpp"

#include <limits>

namespace vantiro::desktop::route_args {
namespace {

Error wrong(std::string_view key, std::string_view expected) {
  return make_error("invalid argument `" + std::string(key) + "`: expected " +
                    std::string(expected));
}

// Whether arrays and objects nest deeper than `limit` in `text`; brackets inside strings
// do not count. The text need not be valid JSON: the parser judges that afterwards.
bool nested_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit)
        return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace

Result<Json> object(const std::string& body) {
  if (body.empty())
    return Json::object();
  if (nested_deeper_than(body, kMaxBodyNesting))
    return make_error("the request body is nested too deeply");
  Json parsed = Json::parse(body, nullptr, false);
  if (parsed.is_discarded())
    return make_error("the request body is not valid JSON");
  if (!parsed.is_object())
    return make_error("the request body must be a JSON object");
  return parsed;
}

Result<std::string> string(const Json& args, std::string_view key) {
  auto it = args.find(std::string(key));
  if (it == args.end() || !it->is_string())
    return wrong(key, "a string");
  return it->get<std::string>();
}

Result<std::int64_t> integer(const Json& args, std::string_view key) {
  auto it = args.find(std::string(key));
  if (it == args.end() || !it->is_number_integer())
    return wrong(key, "an integer");
  // The parser keeps every integer of 0 or more as unsigned; above the signed range,
  // reading it as signed would wrap (2^64 - 1 would name handle -1).
  constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (it->is_number_unsigned() && it->get<std::uint64_t>() > kLargest)
    return wrong(key, "an integer");
  return it->get<std::int64_t>();
}

Result<std::optional<std::uint64_t>> optional_count(const Json& args, std::string_view key) {
  auto it = args.find(std::string(key));
  if (it == args.end())
    return std::optional<std::uint64_t>();
  // A number beyond 2^64 - 1 arrives as a float and is refused with the fractions.
  if (!it->is_number_integer() || (!it->is_number_unsigned() && it->get<std::int64_t>() < 0))
    return wrong(key, "a non-negative integer");
  return std::optional<std::uint64_t>(it->get<std::uint64_t>());
}

Result<bool> boolean(const Json& args, std::string_view key, bool fallback) {
  auto it = args.find(std::string(key));
  if (it == args.end())
    return fallback;
  if (!it->is_boolean())
    return wrong(key, "a boolean");
  return it->get<bool>();
}

}  // namespace vantiro::desktop::route_args

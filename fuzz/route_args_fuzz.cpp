// A bridge route's JSON arguments: the body read as an object, then every key of it (and
// a few that are absent) read as each kind of argument. Whatever the page sends, a
// reading either refuses or answers exactly the value the body holds.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/route_args.hpp"
#include "support/fuzz_check.hpp"

namespace {

namespace args = vantiro::desktop::route_args;
using vantiro::fuzz::check;

void read_every_way(const args::Json& object, const std::string& key) {
  const auto found = object.find(key);
  const bool present = found != object.end();

  if (const auto text = args::string(object, key)) {
    check(present && found->is_string() && *text == found->get<std::string>(),
          "a string argument is the body's string");
  } else {
    check(!present || !found->is_string(), "a string is read as a string");
    check(text.error().find(key) != std::string::npos, "a refusal names the argument");
  }

  if (const auto number = args::integer(object, key)) {
    check(present && found->is_number_integer(), "an integer argument is a JSON integer");
    // A number beyond the signed range would wrap: it must be refused instead.
    check(found->is_number_unsigned()
              ? found->get<std::uint64_t>() == static_cast<std::uint64_t>(*number) && *number >= 0
              : found->get<std::int64_t>() == *number,
          "an integer argument is the body's number");
  }

  if (const auto count = args::optional_count(object, key)) {
    if (*count) {
      check(present && found->is_number_integer(), "a count is a JSON integer");
      check(found->is_number_unsigned() || found->get<std::int64_t>() >= 0,
            "a count is not negative");
      check(**count == found->get<std::uint64_t>(), "a count is the body's number");
    } else {
      check(!present, "a count is missing only when its key is");
    }
  } else {
    check(present, "a missing count is no error");
  }

  for (const bool fallback : {false, true}) {
    if (const auto flag = args::boolean(object, key, fallback)) {
      check(present ? found->is_boolean() && *flag == found->get<bool>() : *flag == fallback,
            "a boolean is the body's, or the fallback when missing");
    } else {
      check(present && !found->is_boolean(), "only a present non-boolean is refused");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  const auto object = args::object(body);
  if (!object) {
    check(!body.empty(), "an empty body is the empty object");
    return 0;
  }
  check(object->is_object(), "the arguments are an object");
  std::vector<std::string> keys;
  for (const auto& item : object->items())
    keys.push_back(item.key());
  for (const char* absent : {"path", "offset", "length", "overwrite"})
    keys.emplace_back(absent);
  for (const auto& key : keys)
    read_every_way(*object, key);
  return 0;
}

#pragma once
// Whole numbers read from request fields, query parameters and links. Pure; any thread.
#include <cstdint>
#include <optional>
#include <string_view>

namespace vantiro::service {

// The decimal whole number that is the whole of `text` (digits, optionally after a "-"),
// or nothing. A number beyond what std::int64_t holds comes back as its largest or smallest
// value: it is still a number, and each caller's range check refuses or clamps it as it
// does any other value outside its range.
std::optional<std::int64_t> parse_whole_number(std::string_view text);

}  // namespace vantiro::service

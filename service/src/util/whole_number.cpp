/*
 * Parses with std::from_chars, which accepts neither leading blanks nor a "+", and pins
 * overflowing numbers to the std::int64_t limits.
 */
#include "util/whole_number.hpp"

#include <charconv>
#include <limits>
#include <system_error>

namespace vantiro::service {

std::optional<std::int64_t> parse_whole_number(std::string_view text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  // On overflow `stop` still passes all the digits, so trailing text is refused here first.
  if (stop != end)
    return std::nullopt;
  if (error == std::errc::result_out_of_range)
    return text.front() == '-' ? std::numeric_limits<std::int64_t>::min()
                               : std::numeric_limits<std::int64_t>::max();
  if (error != std::errc())
    return std::nullopt;
  return value;
}

}  // namespace vantiro::service

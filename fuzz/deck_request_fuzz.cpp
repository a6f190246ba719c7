// The option fields of a deck upload (parse_deck_request) and the meeting hints carried
// in one of them (parse_hints). The input is the form's text fields, "name=value" each,
// separated by lines that hold only "%%" (a value may span lines, as the hints do).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "deck/deck_request.hpp"
#include "support/fuzz_check.hpp"

namespace {

using vantiro::fuzz::check;

// Looks only at the two end characters. Empty text counts as trimmed, and testing that first keeps
// front() and back() off an empty string.
bool is_trimmed(const std::string& text) {
  constexpr std::string_view kBlank = " \t\r\n";
  return text.empty() || (kBlank.find(text.front()) == std::string_view::npos &&
                          kBlank.find(text.back()) == std::string_view::npos);
}

// Splits each piece at its first '=', so "a=1\n%%\nb=x=y" gives a as "1" and b as "x=y". A piece
// without '=' is dropped, and a repeated name keeps its last value.
std::map<std::string, std::string> form_fields(std::string_view input) {
  constexpr std::string_view kSeparator = "\n%%\n";
  std::map<std::string, std::string> fields;
  while (true) {
    const std::size_t end = input.find(kSeparator);
    const std::string_view field = input.substr(0, end);
    const std::size_t equals = field.find('=');
    if (equals != std::string_view::npos)
      fields[std::string(field.substr(0, equals))] = std::string(field.substr(equals + 1));
    // Must come before remove_prefix: with no separator left, end is npos, and adding the
    // separator's size would wrap round to 3.
    if (end == std::string_view::npos)
      return fields;
    input.remove_prefix(end + kSeparator.size());
  }
}

// Holds for hints parsed from the raw input and for those inside an accepted request, so both
// paths keep the same rules.
void check_hints(const vantiro::service::MeetingHints& hints) {
  check(is_trimmed(hints.agenda) && is_trimmed(hints.previous_actions) && is_trimmed(hints.role),
        "the agenda, previous items and role come trimmed");
  check(hints.title.find('\n') == std::string::npos, "a title is one line");
  for (const auto& area : hints.focus_areas)
    check(!area.empty() && is_trimmed(area), "a focus area is trimmed and not empty");
  for (const auto& line : hints.other_lines) {
    check(!line.empty() && is_trimmed(line), "another line is trimmed and not empty");
    check(line.find('\n') == std::string::npos, "another line is one line");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The whole input is also read as hints, so the hint parser gets arbitrary text even when the
  // input holds no usable form field.
  check_hints(vantiro::service::parse_hints(std::string(input)));

  const auto fields = form_fields(input);
  const auto request = vantiro::service::parse_deck_request(fields);
  // A refusal is a valid outcome as long as it carries a reason; the checks further down apply to
  // accepted requests only.
  if (!request) {
    check(!request.error().empty(), "a refusal says why");
    return 0;
  }
  check(request->max_slides >= 3 && request->max_slides <= 20, "max_slides stays within 3 to 20");
  for (const auto& [name, value] :
       {std::pair{"style", request->style}, std::pair{"theme", request->theme},
        std::pair{"audience", request->audience},
        std::pair{"content_density", request->content_density},
        std::pair{"illustrations", request->illustrations}}) {
    const auto sent = fields.find(name);
    // An absent field passes whatever value the request holds. A field that was sent must come
    // back unchanged, so replacing an unknown value with another one fails here.
    check(sent == fields.end() || sent->second == value, "a listed value is taken as sent");
  }
  check(is_trimmed(request->participants), "the participants come trimmed");
  check_hints(request->hints);
  return 0;
}

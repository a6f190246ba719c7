/*
 * Turns the form's text fields into a checked request and splits the free-text hints into their
 * parts. parse_deck_request starts from the struct's defaults and overwrites just the fields that
 * are present, and the first refused field in its order decides the error. parse_hints refuses
 * nothing: a non-blank line without a label joins the open block or, when none is open, goes to
 * other_lines. All state lives within the call.
 */
#include "deck/deck_request.hpp"

#include <algorithm>
#include <cstdint>

#include "util/text.hpp"
#include "util/whole_number.hpp"

namespace vantiro::service {
namespace {

// Matching is exact, so "Dark" is refused where "dark" passes. A style or theme added here also
// needs a branch in deck_design, which otherwise gives it the fallback look.
const std::vector<std::string> kStyles = {"professional", "creative", "minimal", "bold", "dark"};
const std::vector<std::string> kThemes = {"blue", "green", "purple", "orange", "dark", "warm"};
const std::vector<std::string> kAudiences = {"general", "executive", "technical", "academic",
                                             "sales"};
const std::vector<std::string> kDensities = {"concise", "balanced", "detailed"};
const std::vector<std::string> kIllustrations = {"ai", "basic", "none"};

// The trailing space is part of a label: a line that is just "Agenda:" does not count as one.
constexpr char kTitle[] = "Meeting title: ";
constexpr char kAgenda[] = "Agenda: ";
constexpr char kRoleStart[] = "Generate slides for a ";
constexpr char kRoleEnd[] = ". Focus content on their perspective.";
constexpr char kFocus[] = "Focus areas: ";
constexpr char kPersonal[] = "Extract only action items relevant to the viewer's role.";
constexpr char kPrevious[] = "PREVIOUS MEETING ACTION ITEMS (";
constexpr char kUpdateSlide[] = "Include a 'Previous Action Items Update' slide";

bool starts_with(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// A missing field leaves `out` untouched, so the default it holds stands. An empty value counts as
// present and is refused, since no list contains it. The error quotes at most 40 bytes of the
// value.
Status pick(const std::map<std::string, std::string>& fields, const std::string& name,
            const std::vector<std::string>& allowed, std::string& out) {
  auto it = fields.find(name);
  if (it == fields.end())
    return {};
  if (std::find(allowed.begin(), allowed.end(), it->second) == allowed.end())
    return make_error("Unknown " + name + " \"" + it->second.substr(0, 40) + "\".");
  out = it->second;
  return {};
}

Status flag(const std::map<std::string, std::string>& fields, const std::string& name, bool& out) {
  auto it = fields.find(name);
  if (it == fields.end())
    return {};
  if (it->second == "true")
    out = true;
  else if (it->second == "false")
    out = false;
  else
    return make_error("The field " + name + " must be true or false.");
  return {};
}

// Must cover each label parse_hints branches on; one left out here would be taken as plain text
// before its branch is reached. kUpdateSlide has no branch there: its line closes an open block
// and is dropped.
bool starts_known_line(const std::string& line) {
  return starts_with(line, kTitle) || starts_with(line, kAgenda) || starts_with(line, kRoleStart) ||
         starts_with(line, kFocus) || line == kPersonal || starts_with(line, kPrevious) ||
         starts_with(line, kUpdateSlide);
}

}  // namespace

MeetingHints parse_hints(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // The test lets start equal the size, so a text ending in a line break yields a last empty line
  // and an empty text yields one.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  MeetingHints hints;
  bool has_title = false;
  // The agenda and the previous action items may span lines; they run until the next
  // line that starts a known hint. The page indents every line of such a block after its
  // first, so typed text never starts a line with a label; the indentation is the page's,
  // not the user's, and goes.
  std::string* open_block = nullptr;
  for (const std::string& line : lines) {
    if (!starts_known_line(line)) {
      // On a blank line find_first_not_of gives npos; the minimum turns that into the line's
      // length, so substr returns an empty string instead of throwing and the blank line stays in
      // the block.
      if (open_block != nullptr) {
        *open_block += "\n" + line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
      } else if (!trim(line).empty()) {
        hints.other_lines.emplace_back(trim(line));
      }
      continue;
    }
    open_block = nullptr;
    if (starts_with(line, kTitle)) {
      // The page writes the title first; a later title line can only come from text
      // typed into a block by a page that did not indent it.
      if (!has_title)
        hints.title = line.substr(sizeof kTitle - 1);
      has_title = true;
    } else if (starts_with(line, kAgenda)) {
      hints.agenda = line.substr(sizeof kAgenda - 1);
      open_block = &hints.agenda;
    } else if (starts_with(line, kRoleStart)) {
      std::string rest = line.substr(sizeof kRoleStart - 1);
      // "Generate slides for a designer. Focus content on their perspective." gives "designer".
      // Without the closing phrase, end is npos and the rest of the line is the role.
      auto end = rest.find(kRoleEnd);
      hints.role = trim(rest.substr(0, end));
    } else if (starts_with(line, kFocus)) {
      std::string rest = line.substr(sizeof kFocus - 1);
      size_t pos = 0;
      // Splits at comma plus space, so "R&D,QA" stays one area. "Budget, , Risks" has separators
      // at 6 and 8; the empty piece between them is skipped and two areas remain.
      while (pos <= rest.size()) {
        size_t comma = rest.find(", ", pos);
        std::string area(trim(rest.substr(pos, comma == std::string::npos ? comma : comma - pos)));
        if (!area.empty())
          hints.focus_areas.push_back(area);
        if (comma == std::string::npos)
          break;
        pos = comma + 2;
      }
    } else if (line == kPersonal) {
      hints.personal_slides = true;
    } else if (starts_with(line, kPrevious)) {
      // The heading is not stored, so the block begins with the line break put before its first
      // item; the trim after the loop is there for that.
      open_block = &hints.previous_actions;
    }
  }
  hints.agenda = std::string(trim(hints.agenda));
  hints.previous_actions = std::string(trim(hints.previous_actions));
  return hints;
}

Result<DeckRequest> parse_deck_request(const std::map<std::string, std::string>& fields) {
  DeckRequest request;
  // The list is built in order before the loop looks at it, so all eight checks have run by then
  // and the earliest refused field is the one reported.
  for (auto status : {pick(fields, "style", kStyles, request.style),
                      pick(fields, "theme", kThemes, request.theme),
                      pick(fields, "audience", kAudiences, request.audience),
                      pick(fields, "content_density", kDensities, request.content_density),
                      pick(fields, "illustrations", kIllustrations, request.illustrations),
                      flag(fields, "speaker_notes", request.speaker_notes),
                      flag(fields, "montage", request.montage),
                      flag(fields, "data_visual", request.data_visual)}) {
    if (!status)
      return make_error(status.error());
  }
  if (auto it = fields.find("max_slides"); it != fields.end()) {
    auto asked = parse_whole_number(it->second);
    if (!asked)
      return make_error("The field max_slides must be a whole number.");
    // Clamped while still 64 bits wide, so a huge number cannot overflow the int: 1 becomes 3 and
    // 5000000000 becomes 20.
    request.max_slides = static_cast<int>(std::clamp<std::int64_t>(*asked, 3, 20));
  }
  if (auto it = fields.find("participants"); it != fields.end())
    request.participants = trim(it->second);
  if (auto it = fields.find("slide_hints"); it != fields.end())
    request.hints = parse_hints(it->second);
  return request;
}

}  // namespace vantiro::service

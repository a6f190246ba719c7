#pragma once
// What a deck request asks for: the option fields of the upload form and the meeting
// context carried in the free-text hints. Stateless; any thread.
#include <map>
#include <string>
#include <vector>

#include "vantiro/result.hpp"

namespace vantiro::service {

struct MeetingHints {
  std::string title;
  std::string agenda;  // line breaks kept
  std::string role;    // empty for "general"
  std::vector<std::string> focus_areas;
  bool personal_slides = false;
  std::string previous_actions;  // line breaks kept
  std::vector<std::string> other_lines;
};

struct DeckRequest {
  std::string style = "professional";
  std::string theme = "blue";
  std::string audience = "general";
  std::string content_density = "balanced";
  std::string illustrations = "ai";
  int max_slides = 10;
  bool speaker_notes = true;
  bool montage = false;
  bool data_visual = false;
  std::string participants;
  MeetingHints hints;
};

// Reads the text fields of the form. Missing fields keep their defaults; a value outside
// its list is refused with a text naming the field. max_slides is kept within 3 to 20.
Result<DeckRequest> parse_deck_request(const std::map<std::string, std::string>& fields);

// Reads the hint lines the page writes. A label counts only at the start of a line; the
// lines that follow the agenda or the previous items, up to the next label, belong to them,
// without the indentation the page puts before each; the first title line is the title.
MeetingHints parse_hints(const std::string& text);

}  // namespace vantiro::service

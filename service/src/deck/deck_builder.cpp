#include "deck/deck_builder.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <numeric>

namespace vantiro::service {
namespace {

struct Palette {
  const char* accent;
  const char* accent_light;
  const char* background;
};

Palette palette_for(const std::string& theme) {
  if (theme == "green")
    return {"059669", "A7F3D0", "FFFFFF"};
  if (theme == "purple")
    return {"7C3AED", "DDD6FE", "FFFFFF"};
  if (theme == "orange")
    return {"EA580C", "FED7AA", "FFFFFF"};
  if (theme == "dark")
    return {"38BDF8", "1E293B", "111827"};
  if (theme == "warm")
    return {"C2410C", "FDE68A", "FFFBEB"};
  return {"2563EB", "BFDBFE", "FFFFFF"};
}

std::string today_text() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%B %d, %Y", &tm);
  return buf;
}

std::string trim(const std::string& text) {
  auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos)
    return "";
  return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string line = trim(text.substr(start, end == std::string::npos ? end : end - start));
    // Bullets typed by hand ("- item", "• item", "1. item") lose their own marker.
    if (line.rfind("- ", 0) == 0 || line.rfind("* ", 0) == 0)
      line = trim(line.substr(2));
    if (line.rfind("\xE2\x80\xA2", 0) == 0)
      line = trim(line.substr(3));
    if (!line.empty())
      out.push_back(line);
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return out;
}

std::string spans_text(const std::vector<TimeSpan>& spans) {
  std::string text;
  for (size_t i = 0; i < spans.size(); ++i) {
    if (i > 0)
      text += i + 1 == spans.size() ? " and " : ", ";
    text += clock_text(spans[i].start_s) + "\xE2\x80\x93" + clock_text(spans[i].end_s);
  }
  return text;
}

double shown_seconds(const FoundScreen& screen) {
  return std::accumulate(screen.shown.begin(), screen.shown.end(), 0.0,
                         [](double sum, const TimeSpan& s) { return sum + (s.end_s - s.start_s); });
}

// Items read back from an earlier deck arrive with the entities of its XML text as they
// stood ("R&amp;D"); written again as they are, they would grow an "&amp;" per meeting.
std::string decode_xml_entities(const std::string& text) {
  static const std::pair<const char*, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '&') {
      for (const auto& [entity, character] : kEntities) {
        if (text.compare(i, std::strlen(entity), entity) == 0) {
          out.push_back(character);
          i += std::strlen(entity);
          replaced = true;
          break;
        }
      }
    }
    if (!replaced)
      out.push_back(text[i++]);
  }
  return out;
}

std::string capitalized(std::string word) {
  if (!word.empty())
    word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
  return word;
}

}  // namespace

std::string clock_text(double seconds) {
  long total = std::lround(std::max(0.0, seconds));
  long h = total / 3600, m = (total / 60) % 60, s = total % 60;
  char buf[32];
  if (h > 0)
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", h, m, s);
  else
    std::snprintf(buf, sizeof buf, "%ld:%02ld", m, s);
  return buf;
}

DeckDesign design_for(const std::string& style, const std::string& theme) {
  Palette p = palette_for(theme);
  DeckDesign d;
  d.accent = p.accent;
  d.accent_light = p.accent_light;
  d.background = p.background;
  if (theme == "dark" || style == "dark") {
    d.background = theme == "dark" ? p.background : "0F172A";
    d.text = "F1F5F9";
    d.muted = "94A3B8";
  }
  if (style == "creative") {
    d.title_background = d.accent;
    d.title_text = "FFFFFF";
    d.accent_bar = false;
    d.font = "DejaVu Serif";
  } else if (style == "minimal") {
    d.accent_bar = false;
    d.title_size_pt = 28;
  } else if (style == "bold") {
    d.title_band = true;
    d.accent_bar = false;
    d.title_size_pt = 34;
  }
  return d;
}

std::vector<DeckSlide> lay_out_deck(const DeckRequest& request, const RecordingScan& scan) {
  const MeetingHints& hints = request.hints;
  std::string title = trim(hints.title).empty() ? "Meeting slides" : trim(hints.title);

  DeckSlide cover;
  cover.kind = DeckSlide::Kind::title;
  cover.title = title;
  cover.subtitle = today_text();
  if (scan.duration_s > 0)
    cover.subtitle += " \xC2\xB7 " + clock_text(scan.duration_s) + " recorded";
  if (!request.participants.empty())
    cover.bullets.push_back("Participants: " + request.participants);
  if (!hints.role.empty())
    cover.bullets.push_back("Prepared for: " + capitalized(hints.role));
  // Said on the cover, not on a slide of its own: the interface reads every run of a
  // slide that speaks of actions as an item, so this line would come back as one.
  if (hints.personal_slides)
    cover.bullets.push_back("Limited to what concerns the viewer's role");

  DeckSlide agenda;
  agenda.title = "Agenda";
  agenda.bullets = lines_of(hints.agenda);
  if (!hints.focus_areas.empty()) {
    std::string areas;
    for (const auto& area : hints.focus_areas)
      areas += (areas.empty() ? "" : ", ") + area;
    agenda.bullets.push_back("Focus areas: " + areas);
  }
  if (agenda.bullets.empty())
    agenda.title.clear();
  else if (hints.agenda.empty())
    agenda.title = "Focus areas";

  // The interface reads this slide back as the items of the next meeting: every run of
  // it but the title is one item, so the slide holds the items as they came and nothing
  // else. Their status (nothing here can tell it without a transcript) goes into the
  // speaker notes, which that reading leaves out.
  DeckSlide previous;
  if (!hints.previous_actions.empty()) {
    previous.title = "Previous Action Items Update";
    for (const auto& item : lines_of(hints.previous_actions))
      previous.bullets.push_back(decode_xml_entities(item));
    if (request.speaker_notes)
      previous.notes =
          "Status of each item: to review. This deck was made from the recording "
          "alone, so whether an item is completed, in progress or not started is "
          "for the meeting to say.";
  }

  DeckSlide context;
  if (!hints.other_lines.empty()) {
    context.title = "Notes";
    context.bullets = hints.other_lines;
  }
  DeckSlide no_screens;
  if (scan.screens.empty()) {
    no_screens.title = "Recording";
    no_screens.bullets.push_back(
        scan.has_video ? "No shared screen stayed still long enough to become a slide."
                       : "This recording has sound only; no screens were shown.");
    if (scan.duration_s > 0)
      no_screens.bullets.push_back("Length: " + clock_text(scan.duration_s));
  }

  // Fixed slides in the order they are given up when max_slides is small.
  std::vector<DeckSlide*> optional_slides;
  for (DeckSlide* slide : {&agenda, &no_screens, &previous, &context})
    if (!slide->title.empty())
      optional_slides.push_back(slide);
  int budget = request.max_slides - 1;  // the cover always stays
  while (static_cast<int>(optional_slides.size()) > budget)
    optional_slides.pop_back();
  budget -= static_cast<int>(optional_slides.size());
  auto keeps = [&](const DeckSlide* slide) {
    return std::find(optional_slides.begin(), optional_slides.end(), slide) !=
           optional_slides.end();
  };

  // The screens shown longest win when they do not all fit; they stay in time order.
  std::vector<size_t> order(scan.screens.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return shown_seconds(scan.screens[a]) > shown_seconds(scan.screens[b]);
  });
  order.resize(std::min<size_t>(order.size(), static_cast<size_t>(std::max(budget, 0))));
  std::sort(order.begin(), order.end());

  std::vector<DeckSlide> slides;
  if (request.speaker_notes) {
    const size_t distinct = std::max(scan.distinct_screens, scan.screens.size());
    cover.notes = "Deck made from a " + clock_text(scan.duration_s) + " recording with " +
                  std::to_string(distinct) + " distinct screen" + (distinct == 1 ? "" : "s") + ".";
  }
  slides.push_back(std::move(cover));
  if (keeps(&agenda))
    slides.push_back(agenda);
  if (keeps(&no_screens))
    slides.push_back(no_screens);
  for (size_t n = 0; n < order.size(); ++n) {
    const FoundScreen& screen = scan.screens[order[n]];
    DeckSlide slide;
    slide.kind = DeckSlide::Kind::picture;
    slide.title = "Screen " + std::to_string(n + 1) + " of " + std::to_string(order.size());
    slide.subtitle = "Shown " + spans_text(screen.shown);
    slide.picture = screen.picture;
    if (request.speaker_notes)
      slide.notes = title + ": screen " + std::to_string(n + 1) + ", on screen " +
                    spans_text(screen.shown) + ".";
    slides.push_back(std::move(slide));
  }
  if (keeps(&previous))
    slides.push_back(previous);
  if (keeps(&context))
    slides.push_back(context);
  return slides;
}

Result<GeneratedDeck> generate_deck(const std::filesystem::path& recording,
                                    const DeckRequest& request, std::stop_token stop) {
  // No more pictures than the deck can show are kept while scanning.
  auto scan = scan_recording(recording, static_cast<size_t>(request.max_slides), stop);
  if (!scan)
    return make_error(scan.error());
  auto slides = lay_out_deck(request, *scan);
  auto pptx =
      write_pptx(slides, design_for(request.style, request.theme),
                 trim(request.hints.title).empty() ? "Meeting slides" : trim(request.hints.title));
  if (!pptx)
    return make_error(pptx.error());
  int pictures =
      static_cast<int>(std::count_if(slides.begin(), slides.end(), [](const DeckSlide& s) {
        return s.kind == DeckSlide::Kind::picture;
      }));
  return GeneratedDeck{std::move(*pptx), static_cast<int>(slides.size()), pictures};
}

}  // namespace vantiro::service

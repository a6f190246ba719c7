#include "deck/deck_builder.hpp"

#include <algorithm>
#include <cmath>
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

  DeckSlide previous;
  if (!hints.previous_actions.empty()) {
    previous.title = "Previous Action Items Update";
    for (const auto& item : lines_of(hints.previous_actions))
      previous.bullets.push_back(item + " \xE2\x80\x94 status: to review");
  }

  DeckSlide context;
  if (!hints.other_lines.empty() || hints.personal_slides) {
    context.title = "Notes";
    context.bullets = hints.other_lines;
    if (hints.personal_slides)
      context.bullets.push_back("Action items are limited to the viewer's role.");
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
    cover.notes = "Deck made from a " + clock_text(scan.duration_s) + " recording with " +
                  std::to_string(scan.screens.size()) + " distinct screen" +
                  (scan.screens.size() == 1 ? "" : "s") + ".";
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
                                    const DeckRequest& request) {
  auto scan = scan_recording(recording);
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

#include "deck/deck_content.hpp"

#include <algorithm>
#include <ctime>
#include <numeric>

#include "deck/deck_builder.hpp"
#include "util/clock_text.hpp"
#include "util/text.hpp"

namespace vantiro::service {
namespace {

constexpr char kDash[] = "\xE2\x80\x93";    // –
constexpr char kEmDash[] = "\xE2\x80\x94";  // —
constexpr size_t kMaxBulletWords = 30;      // a longer line read off a screen is cut
constexpr size_t kMaxActionLines = 12;      // what one slide shows legibly

}  // namespace

std::vector<std::string> hint_lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string line = trimmed(text.substr(start, end == std::string::npos ? end : end - start));
    if (line.rfind("- ", 0) == 0 || line.rfind("* ", 0) == 0)
      line = trimmed(line.substr(2));
    if (line.rfind("\xE2\x80\xA2", 0) == 0)
      line = trimmed(line.substr(3));
    if (!line.empty())
      out.push_back(line);
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return out;
}

namespace {

std::string today_text() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%B %d, %Y", &tm);
  return buf;
}

std::string spans_text(const std::vector<TimeSpan>& spans) {
  std::string text;
  for (size_t i = 0; i < spans.size(); ++i) {
    if (i > 0)
      text += i + 1 == spans.size() ? " and " : ", ";
    text += clock_text(spans[i].start_s) + kDash + clock_text(spans[i].end_s);
  }
  return text;
}

double shown_seconds(const std::vector<TimeSpan>& shown) {
  return std::accumulate(shown.begin(), shown.end(), 0.0,
                         [](double sum, const TimeSpan& s) { return sum + (s.end_s - s.start_s); });
}

std::string capitalized(std::string word) {
  if (!word.empty())
    word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
  return word;
}

std::string cut_words(const std::string& line, size_t max_words) {
  size_t words = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ' ' && (i == 0 || line[i - 1] != ' ') && ++words == max_words)
      return line.substr(0, i) + "\xE2\x80\xA6";  // …
  }
  return line;
}

std::vector<std::string> first_lines(const std::vector<std::string>& lines, size_t limit) {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    if (out.size() == limit)
      break;
    std::string cleaned = trimmed(line);
    if (!cleaned.empty())
      out.push_back(cut_words(cleaned, kMaxBulletWords));
  }
  return out;
}

// Notes for every span a screen or topic was shown; empty when nothing was said.
std::string notes_for_spans(const MeetingContent& content, const std::vector<TimeSpan>& spans) {
  std::string said;
  if (content.notes_for) {
    for (const auto& span : spans) {
      std::string part = trimmed(content.notes_for(span.start_s, span.end_s));
      if (!part.empty())
        said += (said.empty() ? "" : "\n") + part;
    }
  }
  return said;
}

// The words by which the library tells a slide of action items.
bool mentions_actions(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* word : {"action", "next step", "follow"})
    if (text.find(word) != std::string::npos)
      return true;
  return false;
}

bool is_executive(const DeckRequest& request) {
  return request.audience == "executive";
}

bool same_text(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

size_t word_count(const std::string& line) {
  size_t words = 0;
  for (size_t i = 0; i < line.size(); ++i)
    if (line[i] != ' ' && (i == 0 || line[i - 1] == ' '))
      ++words;
  return words;
}

// The recording opened on a cover of its own (a centred title and at most a short line
// under it, before other screens): it is the deck's cover, not a content slide as well. A
// user's title other than the cover's leaves it a slide of its own.
constexpr size_t kMaxCoverLineWords = 12;
bool opens_with_cover(const RecordingScan& scan, const MeetingContent& content,
                      const std::string& user_title) {
  if (scan.screens.size() < 2 || content.screens.empty())
    return false;
  const ScreenWords& first = content.screens.front();
  const std::string title = trimmed(first.title);
  if (!first.cover || title.empty() || first.bullets.size() > 1)
    return false;
  if (!first.bullets.empty() && word_count(trimmed(first.bullets.front())) > kMaxCoverLineWords)
    return false;
  return user_title.empty() || same_text(user_title, title);
}

}  // namespace

size_t bullet_limit(const DeckRequest& request) {
  static const size_t kSteps[] = {2, 3, 5, 8, 12};
  int step = request.content_density == "concise"    ? 1
             : request.content_density == "detailed" ? 3
                                                     : 2;
  if (request.audience == "technical")
    ++step;  // engineers keep the detail
  else if (is_executive(request))
    --step;  // executives get the gist
  return kSteps[std::clamp(step, 0, 4)];
}

std::string shared_screen_title(const std::vector<TimeSpan>& shown) {
  if (shown.empty())
    return "Shared screen";
  return "Shared screen, " + clock_text(shown.front().start_s) + kDash +
         clock_text(shown.front().end_s);
}

std::vector<std::string> previous_item_lines(const std::string& previous_actions) {
  std::vector<std::string> items;
  for (std::string line : hint_lines(previous_actions)) {
    // A status our own update slide added last time goes, however often it was added.
    for (bool stripped = true; stripped;) {
      stripped = false;
      for (const char* status : {"completed", "in progress", "not started", "status: to review"}) {
        std::string tail = std::string(" ") + kEmDash + " " + status;
        if (line.size() > tail.size() &&
            line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
          line = trimmed(line.substr(0, line.size() - tail.size()));
          stripped = true;
        }
      }
    }
    if (!line.empty())
      items.push_back(line);
  }
  return items;
}

std::vector<DeckSlide> compose_deck(const DeckRequest& request, const RecordingScan& scan,
                                    const MeetingContent& content) {
  const MeetingHints& hints = request.hints;
  const bool from_talk = scan.screens.size() <= 1 && !content.topics.empty();
  const bool screen_cover = !from_talk && opens_with_cover(scan, content, trimmed(hints.title));
  const std::string title = !trimmed(hints.title).empty() ? trimmed(hints.title)
                            : screen_cover                ? trimmed(content.screens.front().title)
                                                          : "Meeting slides";
  const size_t limit = bullet_limit(request);

  DeckSlide cover;
  cover.kind = DeckSlide::Kind::kTitle;
  cover.title = title;
  cover.subtitle = today_text();
  if (scan.duration_s > 0)
    cover.subtitle += " \xC2\xB7 " + clock_text(scan.duration_s) + " recorded";
  if (screen_cover && !content.screens.front().bullets.empty())
    cover.bullets.push_back(trimmed(content.screens.front().bullets.front()));
  if (!request.participants.empty())
    cover.bullets.push_back("Participants: " + request.participants);
  if (!hints.role.empty())
    cover.bullets.push_back("Prepared for: " + capitalized(hints.role));
  // Said on the cover, not on a slide of its own: the interface reads every run of a
  // slide that speaks of actions as an item, so this line would come back as one.
  if (hints.personal_slides)
    cover.bullets.push_back("Limited to what concerns the viewer's role");
  if (request.speaker_notes) {
    const size_t distinct = std::max(scan.distinct_screens, scan.screens.size());
    cover.notes = "Deck made from a " + clock_text(scan.duration_s) + " recording with " +
                  std::to_string(distinct) + " distinct screen" + (distinct == 1 ? "" : "s") + ".";
  }

  DeckSlide agenda;
  agenda.title = "Agenda";
  agenda.bullets = hint_lines(hints.agenda);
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

  // A key point that speaks of actions stays off the summary: the library reads every
  // line of a slide mentioning actions as an item, and the items have their own slide.
  std::vector<std::string> points;
  for (const auto& point : content.key_points)
    if (!mentions_actions(point))
      points.push_back(point);
  DeckSlide key_points;
  key_points.bullets = first_lines(points, std::max<size_t>(limit, 3));
  if (!key_points.bullets.empty())
    key_points.title = "Key points";

  // Only the items: the library reads every line of this slide as an item.
  DeckSlide actions;
  actions.bullets = first_lines(content.action_items, kMaxActionLines);
  if (!actions.bullets.empty())
    actions.title = "Action Items";

  // The library reads this slide back as the next meeting's items: each item is a run
  // of its own, its status a separate remark (and a line of the notes).
  DeckSlide previous;
  if (!content.previous_items.empty()) {
    previous.title = "Previous Action Items Update";
    if (request.speaker_notes)
      previous.notes = "Status of each item, as judged from what was said:";
    for (const auto& item : content.previous_items) {
      previous.bullets.push_back(item.text);
      previous.bullet_tails.push_back(std::string(kEmDash) + " " + item.status);
      if (request.speaker_notes)
        previous.notes += "\n" + item.text + ": " + item.status + ".";
    }
  } else if (!hints.previous_actions.empty()) {
    // Nothing was heard to judge by: the items alone.
    previous.title = "Previous Action Items Update";
    previous.bullets = previous_item_lines(hints.previous_actions);
    if (request.speaker_notes)
      previous.notes =
          "Status of each item: to review. Nothing said in the recording could be heard well "
          "enough to tell whether an item is completed, in progress or not started.";
  }

  DeckSlide context;
  if (!hints.other_lines.empty()) {
    context.title = "Notes";
    context.bullets = hints.other_lines;
  }

  // Content: one slide per distinct screen, or, for a recording whose picture never
  // changes (or that has none), one per topic of the talk.
  struct Content {
    DeckSlide slide;
    double weight;  // seconds shown: the longest-shown win when not all fit
  };
  std::vector<Content> body;
  if (!from_talk) {
    for (size_t i = screen_cover ? 1 : 0; i < scan.screens.size(); ++i) {
      const FoundScreen& screen = scan.screens[i];
      ScreenWords words = i < content.screens.size() ? content.screens[i] : ScreenWords{};
      DeckSlide slide;
      slide.title =
          trimmed(words.title).empty() ? shared_screen_title(screen.shown) : trimmed(words.title);
      slide.bullets = first_lines(words.bullets, limit);
      bool has_text = !trimmed(words.title).empty() || !slide.bullets.empty();
      // Text only when asked, but a screen without text keeps its picture: it is all it has.
      if (request.illustrations != "none" || !has_text) {
        slide.kind = DeckSlide::Kind::kPicture;
        slide.picture = screen.picture;
      }
      if (request.speaker_notes) {
        slide.notes = "On screen " + spans_text(screen.shown) + ".";
        std::string said = notes_for_spans(content, screen.shown);
        if (!said.empty())
          slide.notes += "\n" + said;
      }
      body.push_back({std::move(slide), shown_seconds(screen.shown)});
    }
  } else {
    if (scan.screens.size() == 1) {
      const FoundScreen& screen = scan.screens[0];
      ScreenWords words = content.screens.empty() ? ScreenWords{} : content.screens[0];
      DeckSlide slide;
      slide.kind = DeckSlide::Kind::kPicture;
      slide.title =
          trimmed(words.title).empty() ? shared_screen_title(screen.shown) : trimmed(words.title);
      slide.bullets = first_lines(words.bullets, limit);
      slide.picture = screen.picture;
      if (request.speaker_notes)
        slide.notes = "On screen " + spans_text(screen.shown) + ".";
      body.push_back({std::move(slide), 1e9});  // the one picture there is stays
    }
    for (const auto& topic : content.topics) {
      DeckSlide slide;
      slide.title = topic.title;
      slide.bullets = first_lines(topic.bullets, limit);
      if (request.speaker_notes) {
        std::vector<TimeSpan> span{{topic.start_s, topic.end_s}};
        slide.notes = "Talked about " + spans_text(span) + ".";
        std::string said = notes_for_spans(content, span);
        if (!said.empty())
          slide.notes += "\n" + said;
      }
      body.push_back({std::move(slide), topic.end_s - topic.start_s});
    }
  }
  DeckSlide no_content;
  if (body.empty()) {
    no_content.title = "Recording";
    no_content.bullets.push_back(
        scan.has_video ? "No shared screen stayed still long enough to become a slide."
                       : "This recording has sound only; no screens were shown.");
    if (scan.duration_s > 0)
      no_content.bullets.push_back("Length: " + clock_text(scan.duration_s));
  }

  // What stays when max_slides is small: the summary, then the fixed slides in this
  // order, then the content shown longest. The cover always stays.
  std::vector<DeckSlide*> fixed;
  for (DeckSlide* slide : {&actions, &key_points, &agenda, &no_content, &previous, &context})
    if (!slide->title.empty())
      fixed.push_back(slide);
  int budget = std::max(request.max_slides, 1) - 1;
  while (static_cast<int>(fixed.size()) > budget)
    fixed.pop_back();
  budget -= static_cast<int>(fixed.size());
  auto keeps = [&](const DeckSlide* slide) {
    return std::find(fixed.begin(), fixed.end(), slide) != fixed.end();
  };
  std::vector<size_t> order(body.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return body[a].weight > body[b].weight; });
  order.resize(std::min<size_t>(order.size(), static_cast<size_t>(std::max(budget, 0))));
  std::sort(order.begin(), order.end());

  std::vector<DeckSlide> slides;
  slides.push_back(std::move(cover));
  auto add = [&](DeckSlide& slide) {
    if (keeps(&slide))
      slides.push_back(std::move(slide));
  };
  auto add_body = [&] {
    for (size_t i : order)
      slides.push_back(std::move(body[i].slide));
  };
  if (is_executive(request)) {
    add(key_points);
    add(actions);
    add(previous);
    add(agenda);
    add(no_content);
    add_body();
  } else {
    add(agenda);
    add(no_content);
    add_body();
    add(key_points);
    add(actions);
    add(previous);
  }
  add(context);
  return slides;
}

}  // namespace vantiro::service

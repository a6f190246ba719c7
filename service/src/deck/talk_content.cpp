#include "deck/talk_content.hpp"

#include <algorithm>
#include <memory>
#include <set>

#include "talk/action_items.hpp"
#include "talk/confidence.hpp"
#include "talk/item_status.hpp"
#include "talk/key_points.hpp"
#include "talk/screen_grounding.hpp"
#include "talk/span_notes.hpp"
#include "talk/text_tools.hpp"
#include "talk/topic_segments.hpp"

namespace vantiro::service {
namespace {

std::string trim(const std::string& text) {
  auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos)
    return "";
  return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

std::string notes_text(const talk::SpanNotes& notes) {
  std::string text;
  for (const auto& line : notes.lines)
    text += (text.empty() ? "" : "\n") + line;
  if (!notes.talk_time.empty())
    text += (text.empty() ? "" : "\n") + notes.talk_time;
  return text;
}

talk::Transcript within(const talk::Transcript& transcript, double start_s, double end_s) {
  talk::Transcript part;
  for (const auto& u : transcript.utterances) {
    double middle = (u.start_s + u.end_s) / 2;
    if (middle >= start_s && middle < end_s)
      part.utterances.push_back(u);
  }
  return part;
}

// Every line read on the screens (titles too, or bullets only), with when its screen was
// shown.
std::vector<talk::ScreenLine> screen_lines(const MeetingContent& content, const RecordingScan& scan,
                                           bool with_titles = true) {
  std::vector<talk::ScreenLine> lines;
  for (size_t i = 0; i < content.screens.size() && i < scan.screens.size(); ++i) {
    for (const auto& span : scan.screens[i].shown) {
      if (with_titles && !trim(content.screens[i].title).empty())
        lines.push_back({content.screens[i].title, span.start_s, span.end_s});
      for (const auto& bullet : content.screens[i].bullets)
        lines.push_back({bullet, span.start_s, span.end_s});
    }
  }
  return lines;
}

// The people the meeting knows: the participants typed in, then the names the screens show.
std::vector<std::string> known_names(const DeckRequest& request,
                                     const std::vector<talk::ScreenLine>& lines) {
  std::vector<std::string> names = participant_names(request.participants);
  std::set<std::string> words;
  for (const auto& name : names)
    for (auto& w : talk::words_of(name))
      words.insert(std::move(w));
  for (auto& name : talk::names_on_screens(lines)) {
    auto key = talk::words_of(name);
    if (key.size() == 1 && words.insert(key[0]).second)
      names.push_back(std::move(name));
  }
  return names;
}

// The words of `phrase` were said in the utterance, one after the other, each heard (a
// deadline is a short phrase of common words, the surest part of a commitment heard).
bool heard_surely(const talk::Utterance& utterance, const std::string& phrase) {
  auto wanted = talk::words_of(phrase);
  if (wanted.empty())
    return false;
  for (size_t i = 0; i + wanted.size() <= utterance.words.size(); ++i) {
    bool all = true;
    for (size_t k = 0; k < wanted.size() && all; ++k) {
      auto heard = talk::words_of(utterance.words[i + k].text);
      all = heard.size() == 1 && heard[0] == wanted[k] &&
            utterance.words[i + k].confidence >= talk::kHeardWordConfidence;
    }
    if (all)
      return true;
  }
  return false;
}

const talk::Utterance* utterance_at(const talk::Transcript& transcript, double start_s,
                                    talk::Side side) {
  for (const auto& u : transcript.utterances)
    if (u.start_s == start_s && u.side == side)
      return &u;
  return nullptr;
}

// A one-screen recording's topic that speaks of what its screen shows: half or more of
// its words are the screen's.
bool repeats_screen(const TalkTopic& topic, const ScreenWords& screen) {
  std::set<std::string> shown;
  for (auto& s : talk::content_stems(screen.title))
    shown.insert(std::move(s));
  for (const auto& bullet : screen.bullets)
    for (auto& s : talk::content_stems(bullet))
      shown.insert(std::move(s));
  std::string said = topic.title;
  for (const auto& bullet : topic.bullets)
    said += " " + bullet;
  auto stems = talk::content_stems(said);
  std::set<std::string> mine(stems.begin(), stems.end());
  size_t both = 0;
  for (const auto& s : mine)
    both += shown.count(s);
  return !mine.empty() && both * 2 >= mine.size();
}

}  // namespace

std::vector<std::string> participant_names(const std::string& participants) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= participants.size()) {
    size_t comma = participants.find_first_of(",;", start);
    std::string name =
        trim(participants.substr(start, comma == std::string::npos ? comma : comma - start));
    if (!name.empty())
      names.push_back(name);
    if (comma == std::string::npos)
      break;
    start = comma + 1;
  }
  return names;
}

void add_talk(MeetingContent& content, const talk::Transcript& heard, const DeckRequest& request,
              const RecordingScan& scan, const talk::Vocabulary& vocabulary) {
  const MeetingHints& hints = request.hints;
  const size_t limit = bullet_limit(request);
  const auto lines = screen_lines(content, scan);
  // An item is a line of a list ("Next Steps"), never a screen's title, which only names
  // what the talk is about, nor a line that reads as one or as a quote.
  auto item_lines = screen_lines(content, scan, false);
  std::erase_if(item_lines,
                [](const talk::ScreenLine& line) { return !talk::words_an_item(line.text); });
  const auto names = known_names(request, lines);

  // A sentence the recogniser is not sure of is never shown as said: below, it is left out
  // of the slides, and the notes give its key terms only.
  talk::Transcript transcript = heard;
  const talk::MeetingWords known = talk::meeting_words(vocabulary);
  for (auto& u : transcript.utterances)
    u.unsure = !talk::sure_enough_to_show(u, known);

  // Items: as the screens word them when a screen showed one, else as heard when the
  // words their line repeats were heard surely, else not at all.
  std::set<std::pair<double, talk::Side>> item_sentences;
  for (auto item : talk::find_action_items(transcript, names)) {
    const talk::Utterance* said = utterance_at(transcript, item.at_s, item.side);
    if (said == nullptr)
      continue;
    if (auto shown = talk::grounded_line(said->text, item.at_s, item_lines)) {
      item.text = *shown;
      // The deadline comes from the sentence: it is repeated only when its own words
      // were heard.
      if (!talk::quotable(*said) && !heard_surely(*said, item.due))
        item.due.clear();
    } else if (!talk::item_heard_surely(*said, item, known)) {
      continue;
    }
    item_sentences.insert({item.at_s, item.side});
    // Personal slides: only the viewer's own items and those nobody took.
    if (hints.personal_slides && !item.owner.empty() && item.owner != "You")
      continue;
    content.action_items.push_back(talk::action_item_line(item));
  }

  // Key points tell what the items do not: the sentences holding an item are left out.
  talk::Transcript for_points;
  for (const auto& u : transcript.utterances)
    if (!item_sentences.count({u.start_s, u.side}))
      for_points.utterances.push_back(u);
  auto grounded_point = [&](const talk::KeyPoint& point) {
    auto shown = talk::grounded_line(point.text, point.at_s, lines);
    return shown ? *shown : point.text;
  };
  talk::KeyPointWeights weights{trim(hints.title), hints.focus_areas};
  // A few more than shown: points about actions are left off the slide.
  std::set<std::string> points_seen;
  for (auto& point : talk::key_points(for_points, weights, std::max<size_t>(limit, 3) + 2)) {
    std::string text = grounded_point(point);
    if (points_seen.insert(text).second)
      content.key_points.push_back(std::move(text));
  }

  for (const auto& item : previous_item_lines(hints.previous_actions)) {
    auto status = talk::judge_item_status(item, transcript);
    content.previous_items.push_back(
        PreviousItem{item, std::string(talk::item_status_text(status))});
  }

  auto shared = std::make_shared<const talk::Transcript>(transcript);
  content.notes_for = [shared](double start_s, double end_s) {
    return notes_text(talk::notes_for_span(*shared, start_s, end_s));
  };

  // Without distinct screens the talk itself is split into slides; beside a recording's
  // one screen, only the topics that screen does not already show.
  if (scan.screens.size() <= 1 && !transcript.utterances.empty()) {
    talk::TopicOptions options;
    options.max_segments = static_cast<size_t>(std::clamp(request.max_slides - 3, 1, 12));
    for (const auto& segment : talk::split_topics(transcript, options)) {
      TalkTopic topic{segment.start_s, segment.end_s, segment.title, {}};
      for (auto& point :
           talk::key_points(within(for_points, segment.start_s, segment.end_s), weights, limit))
        topic.bullets.push_back(grounded_point(point));
      if (scan.screens.size() == 1 && !content.screens.empty() &&
          repeats_screen(topic, content.screens[0]))
        continue;
      content.topics.push_back(std::move(topic));
    }
  }
}

}  // namespace vantiro::service

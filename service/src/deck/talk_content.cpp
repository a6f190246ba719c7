#include "deck/talk_content.hpp"

#include <algorithm>
#include <memory>

#include "talk/action_items.hpp"
#include "talk/item_status.hpp"
#include "talk/key_points.hpp"
#include "talk/span_notes.hpp"
#include "talk/topic_segments.hpp"
#include "util/text.hpp"

namespace vantiro::service {
namespace {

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

}  // namespace

std::vector<std::string> participant_names(const std::string& participants) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= participants.size()) {
    size_t comma = participants.find_first_of(",;", start);
    std::string name =
        trimmed(participants.substr(start, comma == std::string::npos ? comma : comma - start));
    if (!name.empty())
      names.push_back(name);
    if (comma == std::string::npos)
      break;
    start = comma + 1;
  }
  return names;
}

void add_talk(MeetingContent& content, const talk::Transcript& transcript,
              const DeckRequest& request, const RecordingScan& scan) {
  const MeetingHints& hints = request.hints;
  const size_t limit = bullet_limit(request);
  talk::KeyPointWeights weights{trimmed(hints.title), hints.focus_areas};
  // A few more than shown: points about actions are left off the slide.
  for (auto& point : talk::key_points(transcript, weights, std::max<size_t>(limit, 3) + 2))
    content.key_points.push_back(std::move(point.text));

  for (const auto& item :
       talk::find_action_items(transcript, participant_names(request.participants))) {
    // Personal slides: only the viewer's own items and those nobody took.
    if (hints.personal_slides && !item.owner.empty() && item.owner != "You")
      continue;
    content.action_items.push_back(talk::action_item_line(item));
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

  // Without distinct screens the talk itself is split into slides.
  if (scan.screens.size() <= 1 && !transcript.utterances.empty()) {
    talk::TopicOptions options;
    options.max_segments = static_cast<size_t>(std::clamp(request.max_slides - 3, 1, 12));
    for (const auto& segment : talk::split_topics(transcript, options)) {
      TalkTopic topic{segment.start_s, segment.end_s, segment.title, {}};
      for (auto& point :
           talk::key_points(within(transcript, segment.start_s, segment.end_s), weights, limit))
        topic.bullets.push_back(std::move(point.text));
      content.topics.push_back(std::move(topic));
    }
  }
}

}  // namespace vantiro::service

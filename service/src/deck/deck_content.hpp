#pragma once
// Lays out a deck with real content: what was read on each screen and what was said.
// The inputs are plain records, filled by the generation (screens read by the text
// reader, talk analysed from the transcript) or by tests. Pure; any thread.
#include <functional>
#include <string>
#include <vector>

#include "deck/deck_request.hpp"
#include "deck/pptx_writer.hpp"
#include "screens/video_screens.hpp"

namespace vantiro::service {

// The text read on one distinct screen; empty when nothing could be read.
struct ScreenWords {
  std::string title;
  std::vector<std::string> bullets;
  bool cover = false;  // laid out as a cover: the title and at most a line, centred
};

// A stretch of a recording without changing pictures, made into a slide of its own.
struct TalkTopic {
  double start_s = 0;
  double end_s = 0;
  std::string title;
  std::vector<std::string> bullets;  // the sentences that carry it
};

struct PreviousItem {
  std::string text;
  std::string status;  // "completed", "in progress", "not started"
};

struct MeetingContent {
  std::vector<ScreenWords> screens;  // by index of RecordingScan::screens; may be shorter
  std::vector<TalkTopic> topics;     // for recordings without distinct screens
  std::vector<std::string> key_points;
  std::vector<std::string> action_items;  // one line each, owner and due time included
  std::vector<PreviousItem> previous_items;
  // Speaker notes for a span of the recording (what was said, by side); may be empty.
  std::function<std::string(double start_s, double end_s)> notes_for;
};

// The slides, within request.max_slides in all: the cover (taking the title and line of
// the recording's own cover screen when it opened with one and the user gave no other
// title; that screen is then no content slide); then, by audience, the
// summary ("Key points", "Action Items") first for executives or after the content for
// everyone else; one slide per distinct screen (its own title and lines, its picture
// beside them) or per topic; agenda, previous items and notes as the hints ask.
std::vector<DeckSlide> compose_deck(const DeckRequest& request, const RecordingScan& scan,
                                    const MeetingContent& content);

// How many lines a content slide keeps, from content_density and audience.
size_t bullet_limit(const DeckRequest& request);

// "Shared screen, 0:12–0:40": the title of a screen without readable text.
std::string shared_screen_title(const std::vector<TimeSpan>& shown);

// The lines of a hint block (agenda, previous items), without markers typed by hand
// ("- item", "• item").
std::vector<std::string> hint_lines(const std::string& text);

// The previous items of the hints, one per line, without a status a deck of ours added.
std::vector<std::string> previous_item_lines(const std::string& previous_actions);

}  // namespace vantiro::service

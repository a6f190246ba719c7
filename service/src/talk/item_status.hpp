#pragma once
// The status of a previous action item judged from what was said: the utterances that
// share at least half of the item's content words are read for cues: "working on", "in
// progress", "started", "almost" ... give in progress (and win: "almost done"); else "not
// yet", "haven't", "still need" ... give not started; else "done", "finished", "sent",
// "completed" ... give completed. The latest mention with a cue decides; an item nobody
// mentioned, or mentioned without a cue, is not started. An item written with its owner
// and due time after a dash ("Send the budget — Maria Lopez, by Friday") is mentioned by
// its text; the owner and due time count only beside a word of the text.
// Pure functions; any thread.
#include <string>
#include <string_view>

#include "talk/talk.hpp"

namespace vantiro::service::talk {

ItemStatus judge_item_status(std::string_view item, const Transcript& transcript);

// "completed", "in progress", "not started".
std::string_view item_status_text(ItemStatus status);

}  // namespace vantiro::service::talk

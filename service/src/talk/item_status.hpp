#pragma once
// The status of a previous action item judged from what was said: the utterances that
// share most of the item's content words are read for cues — "done", "finished",
// "sent", "completed" ... give completed; "working on", "in progress", "started",
// "almost" ... give in progress; "not yet", "haven't", "still need" give not started (and
// win over completed when both are said). An item nobody mentioned is not started.
// Pure functions; any thread.
#include <string>
#include <string_view>

#include "talk/talk.hpp"

namespace vantiro::service::talk {

ItemStatus judge_item_status(std::string_view item, const Transcript& transcript);

// "completed", "in progress", "not started".
std::string_view item_status_text(ItemStatus status);

}  // namespace vantiro::service::talk

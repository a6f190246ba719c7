#pragma once
// Action items found in what was said. An utterance holds one when it carries a cue of
// commitment ("action item", "I'll", "I will", "<name> will <verb>", "need(s) to",
// "follow up", "let's", or a deadline such as "by Friday", "before the end of the month"
// — a time alone, "next week", "tomorrow", is no cue) that was clearly heard (a cue's words whose
// mean confidence is under the heard-word cut count as no cue) and no decoy marker (a question
// opener, a past marker such as "already" or "last week", "let's not", "do not need to"). Owner: a
// participant named before "will"/"needs to"; else "You" for "I'll"/"I will"/"I need to" said on
// the microphone side; else empty. Due: the deadline phrase as said. Text: the commitment alone,
// cleaned to read on its own line ("Send the budget to Maria"): fillers and the cue words removed,
// first letter capitalised. Pure functions; any thread.
#include <optional>
#include <string>
#include <vector>

#include "talk/talk.hpp"

namespace vantiro::service::talk {

// Every item in the transcript, in the order said, near-duplicates merged (the same item
// said twice, or heard on both tracks). `participants` are names as written.
std::vector<ActionItem> find_action_items(const Transcript& transcript,
                                          const std::vector<std::string>& participants);

// The rules on one utterance (as find_action_items applies them).
std::optional<ActionItem> action_item_in(const Utterance& utterance,
                                         const std::vector<std::string>& participants);

// "Send the budget to finance — Maria, by Friday": the line an "Action Items" slide shows.
std::string action_item_line(const ActionItem& item);

}  // namespace vantiro::service::talk

#pragma once
// Turns what was said into the deck's content: notes by span, the key points, the action
// items, the status of previous items and, for recordings without distinct screens, the
// topics. Pure; any thread.
#include "deck/deck_content.hpp"
#include "deck/deck_request.hpp"
#include "screens/video_screens.hpp"
#include "talk/talk.hpp"

namespace vantiro::service {

// Fills the talk parts of `content` (its screens stay as they are). The transcript is
// copied into the notes function, so `content` may outlive it.
void add_talk(MeetingContent& content, const talk::Transcript& transcript,
              const DeckRequest& request, const RecordingScan& scan);

// "Maria Lopez, Peter" -> {"Maria Lopez", "Peter"}
std::vector<std::string> participant_names(const std::string& participants);

}  // namespace vantiro::service

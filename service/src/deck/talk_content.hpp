#pragma once
// Turns what was said into the deck's content: notes by span, the key points, the action
// items, the status of previous items and, for recordings without distinct screens, the
// topics. Pure; any thread.
#include "deck/deck_content.hpp"
#include "deck/deck_request.hpp"
#include "deck/video_screens.hpp"
#include "talk/talk.hpp"
#include "talk/transcribe.hpp"

namespace vantiro::service {

// Fills the talk parts of `content` (its screens, already read, stay as they are and
// ground what was said: a sentence that says a screen's line takes its wording). Only
// sentences heard surely (confidence.hpp; `vocabulary` is the meeting's own words) reach
// a slide; the others reach the notes as key terms. Owners are the participants or names
// the screens show. The transcript is copied into the notes function, so `content` may
// outlive it.
void add_talk(MeetingContent& content, const talk::Transcript& transcript,
              const DeckRequest& request, const RecordingScan& scan,
              const talk::Vocabulary& vocabulary);

// "Maria Lopez, Peter" -> {"Maria Lopez", "Peter"}
std::vector<std::string> participant_names(const std::string& participants);

}  // namespace vantiro::service

#pragma once
// Reads what a deck is made of beyond the pictures: the text on the distinct screens
// (in a text-reader worker) and, from the transcript, the notes, summary and action
// items. Blocking; any thread (one call per generation, within its slot).
#include <filesystem>

#include "deck/deck_content.hpp"
#include "deck/deck_request.hpp"
#include "screens/video_screens.hpp"
#include "talk/transcribe.hpp"
#include "util/generation_slots.hpp"

namespace vantiro::service {

struct DeckEngines {
  std::filesystem::path ocr_worker;          // vantiro-ocr-worker; empty: screens are not read
  std::filesystem::path work_folder;         // scratch space of the generation; must exist
  std::filesystem::path speech_worker = {};  // vantiro-speech-worker; empty (and no transcriber
                                             // URL): nothing is transcribed
  std::string transcriber_url = {};          // the user's own server; empty: the built-in one
  GenerationSlots* slots = nullptr;          // the service's slots: when one is free, the
                                             // two audio tracks are recognised at once
};

// The screens that can reach the deck (the longest shown, up to max_slides) are read;
// a screen the reader fails on counts as one without text.
std::vector<ScreenWords> read_screens(const RecordingScan& scan, const DeckRequest& request,
                                      const DeckEngines& engines);

// The meeting's own words for the recogniser's language model: the hints and what the
// screens show (titles first).
talk::Vocabulary meeting_vocabulary(const DeckRequest& request,
                                    const std::vector<ScreenWords>& screens);

// Screens first (their words help the recogniser), then what was said; a step that fails
// is left out of the deck (and logged), the rest stays.
MeetingContent read_meeting(const std::filesystem::path& recording, const DeckRequest& request,
                            const RecordingScan& scan, const DeckEngines& engines);

}  // namespace vantiro::service

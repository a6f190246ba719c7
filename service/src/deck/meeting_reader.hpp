#pragma once
// Reads what a deck is made of beyond the pictures: the text on the distinct screens
// (in a text-reader worker) and, from the transcript, the notes, summary and action
// items. Blocking; any thread (one call per generation, within its slot).
#include <filesystem>

#include "deck/deck_content.hpp"
#include "deck/deck_request.hpp"
#include "deck/video_screens.hpp"

namespace vantiro::service {

struct DeckEngines {
  std::filesystem::path ocr_worker;   // vantiro-ocr-worker; empty: screens are not read
  std::filesystem::path work_folder;  // scratch space of the generation; must exist
};

// The screens that can reach the deck (the longest shown, up to max_slides) are read;
// a screen the reader fails on counts as one without text.
std::vector<ScreenWords> read_screens(const RecordingScan& scan, const DeckRequest& request,
                                      const DeckEngines& engines);

MeetingContent read_meeting(const std::filesystem::path& recording, const DeckRequest& request,
                            const RecordingScan& scan, const DeckEngines& engines);

}  // namespace vantiro::service

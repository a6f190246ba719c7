#pragma once
// Makes the deck of one recording: scans it for screens, reads what they show and what
// was said, has the slides composed (deck_content) and writes the PPTX. Stateless; any
// thread.
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "deck/deck_content.hpp"
#include "deck/deck_request.hpp"
#include "deck/meeting_reader.hpp"
#include "deck/pptx_writer.hpp"
#include "screens/video_screens.hpp"
#include "util/clock_text.hpp"  // deck_content.cpp reads the times it shows through here
#include "vantiro/result.hpp"

namespace vantiro::service {

DeckDesign design_for(const std::string& style, const std::string& theme);

struct GeneratedDeck {
  std::string pptx;
  int slide_count = 0;
  int screen_count = 0;
};

// The whole pipeline for one recording file. Errors are texts for the uploader. Gives up
// soon after `stop` is requested (the service is stopping), with an error.
Result<GeneratedDeck> generate_deck(const std::filesystem::path& recording,
                                    const DeckRequest& request, const DeckEngines& engines = {},
                                    std::stop_token stop = {});

}  // namespace vantiro::service

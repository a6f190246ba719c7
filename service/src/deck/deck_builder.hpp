#pragma once
// Lays out a deck from the request and what was found in the recording, and writes it.
// Stateless; any thread.
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "deck/deck_content.hpp"
#include "deck/deck_request.hpp"
#include "deck/meeting_reader.hpp"
#include "deck/pptx_writer.hpp"
#include "screens/video_screens.hpp"
#include "vantiro/result.hpp"

namespace vantiro::service {

DeckDesign design_for(const std::string& style, const std::string& theme);

// The deck of a recording of which nothing but the pictures is known (see compose_deck).
std::vector<DeckSlide> lay_out_deck(const DeckRequest& request, const RecordingScan& scan);

// "1:05", "1:02:03"
std::string clock_text(double seconds);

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

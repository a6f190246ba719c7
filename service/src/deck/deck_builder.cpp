/*
 * Runs the steps from a recording to a PPTX in order: scan, read, compose, write. Each step feeds
 * the next, and a failed scan or write ends the run with its error, while a missing scratch folder
 * only costs the text on the screens.
 */
#include "deck/deck_builder.hpp"

#include <algorithm>
#include <numeric>
#include <optional>

#include "deck/deck_themes.hpp"
#include "util/files.hpp"
#include "util/text.hpp"

namespace vantiro::service {

DeckDesign design_for(const std::string& style, const std::string& theme) {
  return deck_design(style, theme);
}

Result<GeneratedDeck> generate_deck(const std::filesystem::path& recording,
                                    const DeckRequest& request, const DeckEngines& engines,
                                    std::stop_token stop) {
  // No more pictures than the deck can show are kept while scanning.
  auto scan = scan_recording(recording, static_cast<size_t>(request.max_slides), stop);
  if (!scan)
    return make_error(scan.error());
  DeckEngines used = engines;
  // Declared outside the branch so that it lives past read_meeting, which gets its path as the
  // work folder.
  std::optional<TempDir> scratch;
  if (!used.ocr_worker.empty()) {
    auto made = TempDir::create(used.work_folder, "deck-");
    if (made) {
      scratch.emplace(std::move(*made));
      used.work_folder = scratch->path();
    } else {
      used.ocr_worker.clear();  // no room to hand pictures over: the screens go unread
    }
  }
  auto content = read_meeting(recording, request, *scan, used);
  // read_meeting is not given the stop token, so a stop requested during it is noticed here.
  if (stop.stop_requested())
    return make_error("The service is stopping.");
  auto slides = compose_deck(request, *scan, content);
  const std::string title(trim(request.hints.title));
  auto pptx = write_pptx(slides, design_for(request.style, request.theme),
                         title.empty() ? "Meeting slides" : title);
  if (!pptx)
    return make_error(pptx.error());
  // Counts slides that carry a picture in the finished deck, not the screens the scan found.
  int pictures =
      static_cast<int>(std::count_if(slides.begin(), slides.end(), [](const DeckSlide& s) {
        return s.kind == DeckSlide::Kind::kPicture;
      }));
  return GeneratedDeck{std::move(*pptx), static_cast<int>(slides.size()), pictures};
}

}  // namespace vantiro::service

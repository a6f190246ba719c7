#include "deck/meeting_reader.hpp"

#include <algorithm>
#include <numeric>
#include <optional>

#include "deck/talk_content.hpp"
#include "screens/screen_reader.hpp"
#include "screens/screen_text.hpp"
#include "screens/steady_text.hpp"
#include "util/files.hpp"
#include "util/log.hpp"

namespace vantiro::service {

std::vector<ScreenWords> read_screens(const RecordingScan& scan, const DeckRequest& request,
                                      const DeckEngines& engines) {
  std::vector<ScreenWords> words(scan.screens.size());
  if (engines.ocr_worker.empty() || scan.screens.empty())
    return words;
  std::vector<size_t> order(scan.screens.size());
  std::iota(order.begin(), order.end(), 0);
  auto shown = [&](size_t i) {
    double sum = 0;
    for (const auto& span : scan.screens[i].shown)
      sum += span.end_s - span.start_s;
    return sum;
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return shown(a) > shown(b); });
  order.resize(std::min(order.size(), static_cast<size_t>(std::max(request.max_slides, 1))));

  screens::ScreenReader reader({engines.ocr_worker, engines.work_folder});
  std::vector<size_t> read;
  std::vector<screens::ReadPage> pages;
  for (size_t i : order) {
    auto page = reader.read(scan.screens[i].picture);
    if (!page)
      continue;  // logged by the reader; the screen keeps its picture and a plain title
    read.push_back(i);
    pages.push_back(std::move(*page));
  }
  // What frames the slides reads the same on every screen and is no slide's text.
  screens::drop_steady_lines(pages);
  for (size_t k = 0; k < read.size(); ++k) {
    auto text = screens::screen_text(pages[k]);
    words[read[k]] = ScreenWords{std::move(text.title), std::move(text.bullets), text.cover};
  }
  return words;
}

talk::Vocabulary meeting_vocabulary(const DeckRequest& request,
                                    const std::vector<ScreenWords>& screens) {
  const MeetingHints& hints = request.hints;
  talk::Vocabulary words;
  words.title = hints.title;
  words.agenda = hint_lines(hints.agenda);
  words.focus_areas = hints.focus_areas;
  words.participants = participant_names(request.participants);
  words.previous_items = previous_item_lines(hints.previous_actions);
  for (const auto& screen : screens)
    if (!screen.title.empty())
      words.screen_text.push_back(screen.title);
  for (const auto& screen : screens)
    words.screen_text.insert(words.screen_text.end(), screen.bullets.begin(), screen.bullets.end());
  return words;
}

MeetingContent read_meeting(const std::filesystem::path& recording, const DeckRequest& request,
                            const RecordingScan& scan, const DeckEngines& engines) {
  MeetingContent content;
  content.screens = read_screens(scan, request, engines);
  if (engines.speech_worker.empty() && engines.transcriber_url.empty())
    return content;
  talk::TranscribeOptions options;
  options.worker_program = engines.speech_worker;
  options.work_folder = engines.work_folder;
  options.transcriber_url = engines.transcriber_url;
  // The generation holds one slot; a second one, when idle, lets the microphone track be
  // recognised beside the system sound instead of after it (recognition is most of the
  // generation's time). It is given back as soon as both tracks are heard.
  auto second_core = engines.slots != nullptr ? engines.slots->try_acquire()
                                              : std::optional<GenerationSlots::Held>();
  options.parallel_tracks = second_core ? 2 : 1;
  const talk::Vocabulary vocabulary = meeting_vocabulary(request, content.screens);
  auto transcript = talk::transcribe_recording(recording, vocabulary, options);
  second_core.reset();
  if (!transcript) {
    // The deck keeps what the screens show; what was said is missing from it.
    log_line(LogPriority::kWarning, "generation: what was said is left out: " + transcript.error());
    return content;
  }
  add_talk(content, *transcript, request, scan, vocabulary);
  return content;
}

}  // namespace vantiro::service

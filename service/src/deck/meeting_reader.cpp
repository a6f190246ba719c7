#include "deck/meeting_reader.hpp"

#include <algorithm>
#include <numeric>

#include "screens/screen_reader.hpp"
#include "screens/screen_text.hpp"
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
  for (size_t i : order) {
    auto page = reader.read(scan.screens[i].picture);
    if (!page)
      continue;  // logged by the reader; the screen keeps its picture and a plain title
    auto text = screens::screen_text(*page);
    words[i] = ScreenWords{std::move(text.title), std::move(text.bullets)};
  }
  return words;
}

MeetingContent read_meeting(const std::filesystem::path& /*recording*/, const DeckRequest& request,
                            const RecordingScan& scan, const DeckEngines& engines) {
  MeetingContent content;
  content.screens = read_screens(scan, request, engines);
  return content;
}

}  // namespace vantiro::service

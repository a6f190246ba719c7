#include "screens/slide_detector.hpp"

#include <algorithm>
#include <cstdlib>

namespace vantiro::service {
namespace {
constexpr size_t kMaxRunFrames = 9;  // enough for a median; keeps memory flat
// A change moves a cell's activity 30 % of the way to 1; one change (a slide turning)
// stays below the busy mark, two in a row cross it, and a quiet second brings it back.
constexpr float kActivityWeight = 0.3F;
constexpr float kBusyMark = 0.45F;
// A screen mostly busy (a shared video, a scrolling page) is not a slide, however still
// its few quiet cells are.
constexpr double kMaxBusyFraction = 0.5;
}  // namespace

double SlideDetector::changed_fraction(const GreyFrame& a, const GreyFrame& b, int cell_threshold,
                                       const std::vector<bool>* ignore) {
  if (a.pixels.size() != b.pixels.size() || a.pixels.empty())
    return 1.0;
  if (ignore != nullptr && ignore->size() != a.pixels.size())
    ignore = nullptr;
  size_t changed = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    if (ignore != nullptr && (*ignore)[i])
      continue;
    if (std::abs(int{a.pixels[i]} - int{b.pixels[i]}) > cell_threshold)
      ++changed;
  }
  return static_cast<double>(changed) / static_cast<double>(a.pixels.size());
}

void SlideDetector::update_activity(const GreyFrame& frame) {
  if (activity_.size() != frame.pixels.size()) {
    activity_.assign(frame.pixels.size(), 0.0F);
    busy_.assign(frame.pixels.size(), false);
    return;
  }
  if (run_.empty())
    return;
  const GreyFrame& previous = run_.back();
  for (size_t i = 0; i < activity_.size(); ++i) {
    bool changed =
        std::abs(int{frame.pixels[i]} - int{previous.pixels[i]}) > config_.cell_threshold;
    activity_[i] = activity_[i] * (1.0F - kActivityWeight) + (changed ? kActivityWeight : 0.0F);
    busy_[i] = activity_[i] > kBusyMark;
  }
}

GreyFrame SlideDetector::median_of_run() const {
  GreyFrame out = run_.front();
  std::vector<std::uint8_t> values(run_.size());
  for (size_t i = 0; i < out.pixels.size(); ++i) {
    for (size_t f = 0; f < run_.size(); ++f)
      values[f] = run_[f].pixels[i];
    auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    out.pixels[i] = *middle;
  }
  return out;
}

void SlideDetector::close_run(double end_s) {
  if (run_screen_) {
    auto& shown = screens_[*run_screen_].shown;
    shown.back().end_s = end_s;
  }
  run_.clear();
  run_screen_.reset();
  run_busy_.clear();
}

std::optional<size_t> SlideDetector::push(GreyFrame frame) {
  const double time_s = frame.time_s;
  // Stillness is judged with the cells that were busy before this frame left out: a slide
  // turning changes cells that were quiet, so it still counts.
  if (!run_.empty()) {
    bool still = changed_fraction(frame, run_.back(), config_.cell_threshold, &busy_) <=
                     config_.still_fraction &&
                 changed_fraction(frame, run_.front(), config_.cell_threshold, &busy_) <=
                     config_.distinct_fraction;
    update_activity(frame);
    auto busy_cells = std::count(busy_.begin(), busy_.end(), true);
    if (static_cast<double>(busy_cells) > kMaxBusyFraction * static_cast<double>(busy_.size()))
      still = false;
    if (!still)
      close_run(time_s);
  } else {
    update_activity(frame);
  }
  if (run_busy_.size() != busy_.size())
    run_busy_.assign(busy_.size(), false);
  for (size_t i = 0; i < busy_.size(); ++i)
    run_busy_[i] = run_busy_[i] || busy_[i];
  last_time_s_ = time_s;
  if (run_.empty())
    run_start_s_ = time_s;
  if (run_.size() < kMaxRunFrames) {
    run_.push_back(std::move(frame));
  } else {
    run_.back() = std::move(frame);  // keep the first frames and the latest
  }
  if (run_screen_) {
    screens_[*run_screen_].shown.back().end_s = time_s;
    return std::nullopt;
  }
  if (time_s - run_start_s_ < config_.stable_seconds)
    return std::nullopt;

  // The stretch has been still long enough: which screen is it?
  GreyFrame reference = median_of_run();
  for (size_t i = 0; i < screens_.size(); ++i) {
    std::vector<bool> ignore = run_busy_;
    for (size_t c = 0; c < ignore.size() && c < screens_[i].busy.size(); ++c)
      ignore[c] = ignore[c] || screens_[i].busy[c];
    if (changed_fraction(reference, screens_[i].reference, config_.cell_threshold, &ignore) <=
        config_.distinct_fraction) {
      run_screen_ = i;
      screens_[i].shown.push_back(TimeSpan{run_start_s_, time_s});
      return std::nullopt;
    }
  }
  if (screens_.size() >= config_.max_screens)
    return std::nullopt;
  screens_.push_back(KeptScreen{{TimeSpan{run_start_s_, time_s}}, std::move(reference), run_busy_});
  run_screen_ = screens_.size() - 1;
  return run_screen_;
}

void SlideDetector::finish(double end_s) {
  close_run(std::max(end_s, last_time_s_));
}

}  // namespace vantiro::service

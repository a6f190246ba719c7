/*
 * Finds the still screens in a stream of grey frames. push() gathers a run of frames that barely
 * differ; once the run has lasted long enough, its median image is compared with the screens kept
 * so far, and either one of them gains another time span or a new screen is kept. finish() comes
 * last, to end the span still open.
 */
#include "deck/slide_detector.hpp"

#include <algorithm>
#include <cstdlib>

namespace vantiro::service {
namespace {
constexpr size_t kMaxRunFrames = 9;  // enough for a median; keeps memory flat
}

double SlideDetector::changed_fraction(const GreyFrame& a, const GreyFrame& b, int cell_threshold) {
  // Frames of different sizes, or without pixels, count as wholly changed.
  if (a.pixels.size() != b.pixels.size() || a.pixels.empty())
    return 1.0;
  size_t changed = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i)
    if (std::abs(int{a.pixels[i]} - int{b.pixels[i]}) > cell_threshold)
      ++changed;
  return static_cast<double>(changed) / static_cast<double>(a.pixels.size());
}

GreyFrame SlideDetector::median_of_run() const {
  GreyFrame out = run_.front();
  std::vector<std::uint8_t> values(run_.size());
  for (size_t i = 0; i < out.pixels.size(); ++i) {
    for (size_t f = 0; f < run_.size(); ++f)
      values[f] = run_[f].pixels[i];
    // The upper middle value: index 4 of 9 frames, index 1 of 2.
    auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    out.pixels[i] = *middle;
  }
  return out;
}

// A run that was never tied to a screen has no span to end and is simply dropped.
void SlideDetector::close_run(double end_s) {
  if (run_screen_) {
    auto& shown = screens_[*run_screen_].shown;
    shown.back().end_s = end_s;
  }
  run_.clear();
  run_screen_.reset();
}

std::optional<size_t> SlideDetector::push(GreyFrame frame) {
  const double time_s = frame.time_s;
  if (!run_.empty()) {
    // The second test stops a slow fade, whose single steps are all small, from passing as one
    // run.
    bool still =
        changed_fraction(frame, run_.back(), config_.cell_threshold) <= config_.still_fraction &&
        changed_fraction(frame, run_.front(), config_.cell_threshold) <= config_.distinct_fraction;
    if (!still)
      close_run(time_s);
  }
  last_time_s_ = time_s;
  if (run_.empty())
    run_start_s_ = time_s;
  if (run_.size() < kMaxRunFrames) {
    run_.push_back(std::move(frame));
  } else {
    run_.back() = std::move(frame);  // keep the first frames and the latest
  }
  // Once the run has its screen, later frames only extend the span.
  if (run_screen_) {
    screens_[*run_screen_].shown.back().end_s = time_s;
    return std::nullopt;
  }
  if (time_s - run_start_s_ < config_.stable_seconds)
    return std::nullopt;

  // The stretch has been still long enough: which screen is it?
  GreyFrame reference = median_of_run();
  for (size_t i = 0; i < screens_.size(); ++i) {
    if (changed_fraction(reference, screens_[i].reference, config_.cell_threshold) <=
        config_.distinct_fraction) {
      run_screen_ = i;
      screens_[i].shown.push_back(TimeSpan{run_start_s_, time_s});
      return std::nullopt;
    }
  }
  // With the list full, run_screen_ stays unset, so the next frame of this run tries the match
  // again.
  if (screens_.size() >= config_.max_screens)
    return std::nullopt;
  screens_.push_back(KeptScreen{{TimeSpan{run_start_s_, time_s}}, std::move(reference)});
  run_screen_ = screens_.size() - 1;
  return run_screen_;
}

void SlideDetector::finish(double end_s) {
  close_run(std::max(end_s, last_time_s_));
}

}  // namespace vantiro::service

#pragma once
// Finds the distinct screens shown in a recording from small grey frames.
//
// A screen counts once it has stayed still for `stable_seconds` (the pointer may move: a
// change is only counted where a cell's grey level moves by more than `cell_threshold`,
// and a frame is "still" while less than `still_fraction` of the cells changed, which a
// pointer never reaches). A still screen is compared, as the per-cell median of its
// frames (which wipes out a moving pointer), with every screen kept so far; it is new when
// more than `distinct_fraction` of the cells differ from each of them, otherwise it is
// another showing of the screen it matches. One detector per recording; one thread.
#include <cstdint>
#include <optional>
#include <vector>

namespace vantiro::service {

struct GreyFrame {
  double time_s = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height grey levels
};

struct DetectorConfig {
  double stable_seconds = 1.0;
  int cell_threshold = 24;
  double still_fraction = 0.01;
  // Two text slides of one template differ in only 2.5-3.5 % of the cells (measured on
  // drawn slides at 1280x720); a still screen compared with itself differs in none.
  double distinct_fraction = 0.01;
  size_t max_screens = 500;  // a flickering recording must not grow without bound
};

struct TimeSpan {
  double start_s = 0;
  double end_s = 0;
};

struct KeptScreen {
  std::vector<TimeSpan> shown;  // every stretch of time it was on screen, in order
  GreyFrame reference;          // pointer-free median picture
  std::vector<bool> busy;       // cells left out when comparing with this screen
};

class SlideDetector {
 public:
  explicit SlideDetector(DetectorConfig config = {}) : config_(config) {}

  // Feeds the next frame (frames in time order, all of one size). Answers the index of a
  // newly kept screen when this frame made it one; the caller then keeps this frame's
  // full-size picture for it.
  std::optional<size_t> push(GreyFrame frame);
  // Ends the recording at `end_s`; closes the open showing.
  void finish(double end_s);

  const std::vector<KeptScreen>& screens() const { return screens_; }
  // The kept screen on display now, once the current still stretch is known to be one.
  std::optional<size_t> current_screen() const { return run_screen_; }

  // The fraction of all cells whose grey levels differ by more than the threshold, not
  // counting the cells marked in `ignore` (when given).
  static double changed_fraction(const GreyFrame& a, const GreyFrame& b, int cell_threshold,
                                 const std::vector<bool>* ignore = nullptr);

 private:
  void close_run(double end_s);
  GreyFrame median_of_run() const;
  void update_activity(const GreyFrame& frame);

  DetectorConfig config_;
  std::vector<KeptScreen> screens_;
  std::vector<GreyFrame> run_;  // frames of the current still stretch (thinned)
  double run_start_s_ = 0;
  double last_time_s_ = 0;
  std::optional<size_t> run_screen_;  // the kept screen this stretch shows, once known
  std::vector<float> activity_;       // per cell: how often it changed lately
  std::vector<bool> busy_;            // cells busy now
  std::vector<bool> run_busy_;        // cells busy at any time in the current stretch
};

}  // namespace vantiro::service

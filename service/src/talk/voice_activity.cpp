#include "talk/voice_activity.hpp"

#include <algorithm>
#include <cmath>

namespace vantiro::service::talk {
namespace {

constexpr size_t kFrame = kSpeechRate / 50;  // 20 ms
// Measured on meeting tracks: the microphone's floor sits ~20 dB above the system
// sound's, so one fixed threshold fits neither; 10 dB over each track's own floor does,
// and the peak rule keeps hum from passing as speech on a track without speech pauses.
constexpr double kOverFloor_dB = 10;
constexpr double kUnderPeak_dB = 35;

double frame_db(std::span<const int16_t> frame) {
  double sum = 0;
  for (int16_t s : frame)
    sum += static_cast<double>(s) * s;
  return 10 * std::log10(sum / static_cast<double>(frame.size()) + 1);
}

double percentile(std::vector<double> values, double share) {
  auto at =
      values.begin() + static_cast<std::ptrdiff_t>(share * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), at, values.end());
  return *at;
}

}  // namespace

std::vector<SpeechSegment> find_speech(std::span<const int16_t> samples,
                                       const VoiceActivityOptions& options) {
  const size_t frames = samples.size() / kFrame;
  if (frames == 0)
    return {};
  std::vector<double> db(frames);
  for (size_t i = 0; i < frames; ++i)
    db[i] = frame_db(samples.subspan(i * kFrame, kFrame));
  const double floor = percentile(db, 0.10);
  const double peak = percentile(db, 0.995);
  const double threshold = std::max(floor + kOverFloor_dB, peak - kUnderPeak_dB);

  auto frames_of = [](double s) { return static_cast<size_t>(std::lround(s * 50)); };
  const size_t min_pause = frames_of(options.min_pause_s);
  const size_t min_speech = std::max<size_t>(1, frames_of(options.min_speech_s));
  const size_t pad = frames_of(options.padding_s);
  const size_t max_len = std::max<size_t>(min_speech * 2, frames_of(options.max_segment_s));

  // Runs of loud frames, joined across pauses shorter than min_pause.
  struct Run {
    size_t begin, end;
  };
  std::vector<Run> runs;
  for (size_t i = 0; i < frames; ++i) {
    if (db[i] <= threshold)
      continue;
    if (!runs.empty() && i - runs.back().end < min_pause)
      runs.back().end = i + 1;
    else
      runs.push_back({i, i + 1});
  }
  std::vector<SpeechSegment> out;
  for (Run run : runs) {
    if (run.end - run.begin < min_speech)
      continue;
    run.begin = run.begin > pad ? run.begin - pad : 0;
    run.end = std::min(frames, run.end + pad);
    if (!out.empty() && run.begin * kFrame <= out.back().end)
      run.begin = out.back().end / kFrame;
    // Long stretches are cut at their quietest frame in the second half of the allowance,
    // so that a cut falls between words where it can.
    while (run.end - run.begin > max_len) {
      size_t from = run.begin + max_len / 2;
      size_t to = run.begin + max_len;
      size_t cut =
          static_cast<size_t>(std::min_element(db.begin() + static_cast<std::ptrdiff_t>(from),
                                               db.begin() + static_cast<std::ptrdiff_t>(to)) -
                              db.begin());
      out.push_back({run.begin * kFrame, cut * kFrame});
      run.begin = cut;
    }
    out.push_back({run.begin * kFrame, std::min(samples.size(), run.end * kFrame)});
  }
  return out;
}

}  // namespace vantiro::service::talk

/*
 * Turns audio blocks into a sliding loudness reading and a silence timer. begin must come first:
 * until it sets a start time, add drops blocks and read returns a default level. add reduces each
 * block to its end time, sum of squares and sample count, and read combines those still inside the
 * window.
 */
#include "level_meter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vantiro::recorder {

double rms_dbfs(double sum_of_squares, std::uint64_t samples) {
  // The negated comparison also sends a NaN sum to the floor.
  if (samples == 0 || !(sum_of_squares > 0))
    return kFloorDbfs;
  const double mean_square = sum_of_squares / static_cast<double>(samples);
  // 10·log10 of the mean square is 20·log10 of the RMS.
  return std::max(kFloorDbfs, 10.0 * std::log10(mean_square));
}

double sum_of_squares(const AudioBuffer& block) {
  const auto channels = static_cast<std::size_t>(std::max(block.format.channels, 0));
  const std::size_t frames = std::min(block.frame_length, block.frame_capacity);
  double sum = 0;
  auto add = [&sum](const float* samples, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const double sample = samples[i];
      sum += sample * sample;
    }
  };
  if (block.format.planar) {
    for (std::size_t channel = 0; channel < channels; ++channel) {
      // Planes lie frame_capacity apart; a channel whose whole plane does not fit in samples is
      // left out, not read past the end.
      if ((channel + 1) * block.frame_capacity > block.samples.size())
        break;
      add(block.plane(static_cast<int>(channel)), frames);
    }
  } else {
    add(block.samples.data(), std::min(frames * channels, block.samples.size()));
  }
  return sum;
}

void LevelMeter::begin(MediaTime start) {
  const std::lock_guard lock(mutex_);
  start_ = start;
  last_sound_ = start;
  had_data_ = false;
  window_.clear();
}

void LevelMeter::add(const AudioBuffer& block, MediaTime first_frame_time) {
  const int rate = block.format.sample_rate_hz;
  const std::uint32_t frames = std::min(block.frame_length, block.frame_capacity);
  if (rate <= 0 || frames == 0 || block.format.channels <= 0)
    return;
  Block measured;
  measured.end = first_frame_time + static_cast<MediaTime>(frames) * kNanosPerSecond / rate;
  measured.sum_of_squares = sum_of_squares(block);
  measured.samples =
      static_cast<std::uint64_t>(frames) * static_cast<std::uint64_t>(block.format.channels);
  const bool sound = rms_dbfs(measured.sum_of_squares, measured.samples) >= kSilenceDbfs;

  const std::lock_guard lock(mutex_);
  if (!start_)
    return;
  had_data_ = true;
  // A block that ends earlier than one already heard must not move last_sound_ back.
  if (sound)
    last_sound_ = std::max(last_sound_, measured.end);
  window_.push_back(measured);
  // Blocks that ended a window before the newest one can no longer count.
  const MediaTime newest = std::max_element(window_.begin(), window_.end(), [](auto& a, auto& b) {
                             return a.end < b.end;
                           })->end;
  // Trims from the front only, so an old block behind a newer one stays until read skips it by its
  // end time.
  while (!window_.empty() && window_.front().end <= newest - kLevelWindow)
    window_.pop_front();
}

TrackLevel LevelMeter::read(MediaTime now) const {
  const std::lock_guard lock(mutex_);
  TrackLevel level;
  if (!start_)
    return level;
  // Rounded down: 2.9 s of silence reads as 2. Sound ending after `now` gives 0.
  level.seconds_silent = std::max<MediaTime>(0, now - last_sound_) / kNanosPerSecond;
  if (!had_data_)
    return level;
  double sum = 0;
  std::uint64_t samples = 0;
  for (const Block& block : window_) {
    // add trims only when a block comes, so once a source stops, its old blocks are still here.
    if (block.end <= now - kLevelWindow)
      continue;
    sum += block.sum_of_squares;
    samples += block.samples;
  }
  level.dbfs = rms_dbfs(sum, samples);
  return level;
}

}  // namespace vantiro::recorder

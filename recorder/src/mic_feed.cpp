#include "mic_feed.hpp"

#include <algorithm>

namespace vantiro::recorder {

std::uint32_t output_capacity(std::uint32_t input_frames, double input_rate_hz,
                              double output_rate_hz) {
  const double frames = static_cast<double>(input_frames) * output_rate_hz / input_rate_hz;
  const auto capacity = static_cast<std::uint32_t>(frames);
  return std::max(capacity, kMicTapFrames);
}

void MicTap::handle(const AudioBuffer& captured) const {
  const auto recording = target.lock();
  if (!recording)
    return;
  Writer* writer = recording->writer();
  WriterInput* input = recording->mic_input();
  if (writer == nullptr || input == nullptr)
    return;
  if (writer->status() != WriterStatus::writing || !converter)
    return;
  // Sound from before the movie's time line began is never written.
  if (!recording->session_started())
    return;

  auto converted = std::make_shared<AudioBuffer>(
      target_format, output_capacity(captured.frame_length, input_format.sample_rate_hz,
                                     target_format.sample_rate_hz));
  if (!converter->convert(captured, *converted))
    return;
  // Stamped when its conversion ends: the time the sound became available to us.
  const MediaTime now = platform->host_time();
  if (converted->frame_length == 0)
    return;

  SampleBuffer buffer;
  buffer.presentation_time = now;
  buffer.audio = std::move(converted);
  if (input->ready_for_more_media_data())
    input->append(buffer);
}

Status MicFeed::start(Platform& platform, std::weak_ptr<const MicTarget> target) {
  auto engine = platform.make_audio_engine();
  auto input_format = engine->input_format();
  if (!input_format)
    return Error{input_format.error()};
  const AudioFormat target_format = standard_format(kSampleRateHz, kChannels);
  std::shared_ptr<AudioConverter> converter = platform.make_converter(*input_format, target_format);
  MicTap tap{std::move(target), std::move(converter), target_format, *input_format, &platform};
  engine->install_tap(kMicTapFrames, *input_format,
                      [tap](const AudioBuffer& captured) { tap.handle(captured); });
  if (auto started = engine->start(); !started)
    return started;
  engine_ = std::move(engine);
  return {};
}

void MicFeed::stop() {
  if (!engine_)
    return;
  engine_->stop();
  engine_->remove_tap();
  engine_.reset();
}

}  // namespace vantiro::recorder

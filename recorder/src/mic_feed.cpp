#include "mic_feed.hpp"

#include <algorithm>

namespace vantiro::recorder {

namespace {

MediaTime frames_to_time(std::uint32_t frames, int rate_hz) {
  return static_cast<MediaTime>(frames) * kNanosPerSecond / rate_hz;
}

}  // namespace

std::uint32_t output_capacity(std::uint32_t input_frames, double input_rate_hz,
                              double output_rate_hz) {
  const double frames = static_cast<double>(input_frames) * output_rate_hz / input_rate_hz;
  const auto capacity = static_cast<std::uint32_t>(frames);
  return std::max(capacity, kMicTapFrames);
}

WriterInput* MicTap::open_input(const MicTarget& recording) const {
  Writer* writer = recording.writer();
  WriterInput* input = recording.mic_input();
  if (writer == nullptr || input == nullptr)
    return nullptr;
  if (writer->status() != WriterStatus::kWriting || !converter)
    return nullptr;
  // Sound from before the movie's time line began is never written.
  if (!recording.session_started())
    return nullptr;
  return input;
}

void MicTap::handle(const AudioBuffer& captured, MediaTime first_frame_time) const {
  const auto recording = target.lock();
  if (!recording)
    return;
  WriterInput* input = open_input(*recording);
  if (input == nullptr || input_format.sample_rate_hz <= 0)
    return;

  // Room for every frame the conversion can give: a capacity cut at the converted length
  // would leave a fraction of a frame behind every time, and the microphone would fall
  // further behind the picture with every buffer.
  const std::uint32_t capacity =
      std::max(output_capacity(captured.frame_length, input_format.sample_rate_hz,
                               target_format.sample_rate_hz),
               converter->max_output_frames(captured.frame_length));
  auto converted = std::make_shared<AudioBuffer>(target_format, capacity);
  if (!converter->convert(captured, *converted))
    return;
  progress->input_end =
      first_frame_time + frames_to_time(captured.frame_length, input_format.sample_rate_hz);
  if (converted->frame_length == 0)
    return;

  SampleBuffer buffer;
  // Stamped with the capture time of its sound, so that buffers read together follow
  // each other on the time line instead of piling up at the time they were read.
  buffer.presentation_time = first_frame_time;
  buffer.audio = std::move(converted);
  if (input->ready_for_more_media_data()) {
    input->append(buffer);
    recording->on_mic_written(*buffer.audio, first_frame_time);
  }
}

void MicTap::flush() const {
  const auto recording = target.lock();
  if (!recording || !progress->input_end)
    return;
  WriterInput* input = open_input(*recording);
  if (input == nullptr)
    return;
  const std::uint32_t capacity = converter->max_output_frames(0);
  if (capacity == 0)
    return;
  auto tail = std::make_shared<AudioBuffer>(target_format, capacity);
  if (!converter->flush(*tail) || tail->frame_length == 0)
    return;
  SampleBuffer buffer;
  buffer.presentation_time =
      *progress->input_end - frames_to_time(tail->frame_length, target_format.sample_rate_hz);
  buffer.audio = std::move(tail);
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
  MicTap tap{std::move(target), std::move(converter), target_format, *input_format};
  engine->install_tap(kMicTapFrames, *input_format,
                      [tap](const AudioBuffer& captured, MediaTime first_frame_time) {
                        tap.handle(captured, first_frame_time);
                      });
  if (auto started = engine->start(); !started)
    return started;
  engine_ = std::move(engine);
  tap_ = std::move(tap);
  return {};
}

void MicFeed::stop() {
  if (!engine_)
    return;
  engine_->stop();
  engine_->remove_tap();
  // No buffer comes any more: what the converter held back is the end of the sound.
  if (tap_)
    tap_->flush();
  engine_.reset();
  tap_.reset();
}

}  // namespace vantiro::recorder

// AAC from float audio: the audio tracks' encoder (see track_encoder.hpp).
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "audio_timeline.hpp"
#include "ffmpeg/codec_track.hpp"
#include "ffmpeg/track_encoder.hpp"
#include "posix/monotonic_clock.hpp"

namespace vantiro::recorder::linux_platform {

namespace {

// Audio blocks whose stamps stray less than this from where the track ended join up.
constexpr MediaTime kAudioStampTolerance = 80 * kNanosPerSecond / 1000;
// How far an audio track may fall behind the clock before silence fills it. Longer than
// the bursts in which sound servers deliver (the first blocks come up to ~1 s late), so
// that no sound that is merely late is ever cut; short enough that the file's first
// fragment reaches the disk a few seconds after the start.
constexpr MediaTime kSilenceLag = 2 * kNanosPerSecond;
// Silence is added in steps of at least this much.
constexpr MediaTime kSilenceStep = kNanosPerSecond / 2;
constexpr EncoderNames kAac{"AAC encoder not available", "AAC encoder"};

class AudioTrackEncoder final : public TrackEncoder {
 public:
  AudioTrackEncoder(CodecTrack track, const WriterState& state);

  void encode(const SampleBuffer& buffer, MediaTime offset) override;
  // Due when the track ends more than kSilenceLag (and a step) behind the clock.
  std::optional<MediaTime> deadline() const override;
  void on_deadline() override;
  // Silence to the end of the recording where nothing came, then the encoder's end.
  void drain() override;

 private:
  // Silence up to `offset` (movie time) when the track ends more than `min_gap` before.
  void pad_to(MediaTime offset, MediaTime min_gap);
  void write_silence(std::int64_t frames);
  void write_frames(const AudioBuffer& audio, std::uint32_t first, std::uint32_t count);
  void encode_frames(int frames);

  CodecTrack track_;
  const WriterState& state_;
  AudioTimeline timeline_;
  ffmpeg::AudioFifoPtr fifo_;
  std::int64_t fifo_start_ = 0;  // track position of the fifo's first frame
  bool placed_ = false;
  std::vector<float> scratch_;
};

}  // namespace

AudioTrackEncoder::AudioTrackEncoder(CodecTrack track, const WriterState& state)
    : track_(std::move(track)),
      state_(state),
      timeline_(track_.encoder()->sample_rate, kAudioStampTolerance) {
  fifo_.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, kChannels, track_.encoder()->frame_size * 4));
}

void AudioTrackEncoder::encode(const SampleBuffer& buffer, MediaTime offset) {
  const std::shared_ptr<const AudioBuffer>& audio = buffer.audio;
  const AVCodecContext* context = track_.encoder();
  if (!audio || !fifo_ || audio->format.sample_rate_hz != context->sample_rate ||
      audio->format.channels != kChannels)
    return;
  const AudioPlacement placement = timeline_.place(offset, audio->frame_length);
  if (placement.skip_frames >= audio->frame_length)
    return;
  if (!placed_) {
    fifo_start_ = placement.start_frame;
    placed_ = true;
  }
  write_silence(placement.silence_frames);
  write_frames(*audio, placement.skip_frames, audio->frame_length - placement.skip_frames);
  while (av_audio_fifo_size(fifo_.get()) >= context->frame_size)
    encode_frames(context->frame_size);
}

std::optional<MediaTime> AudioTrackEncoder::deadline() const {
  if (!fifo_ || !state_.session_started())
    return std::nullopt;
  const std::int64_t end_frame = timeline_.end_frame().value_or(0);
  return state_.session_start() + end_frame * kNanosPerSecond / track_.encoder()->sample_rate +
         kSilenceLag + kSilenceStep;
}

void AudioTrackEncoder::on_deadline() {
  pad_to(monotonic_now() - state_.session_start() - kSilenceLag, 0);
}

void AudioTrackEncoder::pad_to(MediaTime offset, MediaTime min_gap) {
  if (!fifo_)
    return;
  const AudioPlacement placement = timeline_.pad_to(offset, min_gap);
  if (placement.silence_frames <= 0)
    return;
  if (!placed_) {
    fifo_start_ = placement.start_frame;
    placed_ = true;
  }
  write_silence(placement.silence_frames);
}

void AudioTrackEncoder::write_silence(std::int64_t frames) {
  if (frames <= 0)
    return;
  const std::size_t chunk = 4096;
  scratch_.assign(chunk * kChannels, 0.0F);
  void* planes[kChannels] = {scratch_.data(), scratch_.data() + chunk};
  while (frames > 0) {
    const int n = static_cast<int>(std::min<std::int64_t>(frames, chunk));
    av_audio_fifo_write(fifo_.get(), planes, n);
    frames -= n;
    while (av_audio_fifo_size(fifo_.get()) >= track_.encoder()->frame_size)
      encode_frames(track_.encoder()->frame_size);
  }
}

void AudioTrackEncoder::write_frames(const AudioBuffer& audio, std::uint32_t first,
                                     std::uint32_t count) {
  void* planes[kChannels];
  if (audio.format.planar) {
    for (int c = 0; c < kChannels; ++c)
      planes[c] = const_cast<float*>(audio.plane(c) + first);
  } else {
    scratch_.resize(static_cast<std::size_t>(count) * kChannels);
    const float* source = audio.samples.data() + static_cast<std::size_t>(first) * kChannels;
    for (std::uint32_t i = 0; i < count; ++i) {
      for (int c = 0; c < kChannels; ++c)
        scratch_[static_cast<std::size_t>(c) * count + i] = source[i * kChannels + c];
    }
    for (int c = 0; c < kChannels; ++c)
      planes[c] = scratch_.data() + static_cast<std::size_t>(c) * count;
  }
  av_audio_fifo_write(fifo_.get(), planes, static_cast<int>(count));
}

void AudioTrackEncoder::encode_frames(int frames) {
  const AVCodecContext* context = track_.encoder();
  ffmpeg::FramePtr frame(av_frame_alloc());
  frame->nb_samples = frames;
  frame->format = context->sample_fmt;
  frame->sample_rate = context->sample_rate;
  ffmpeg::copy_layout(frame.get(), context);
  if (av_frame_get_buffer(frame.get(), 0) < 0)
    return;
  av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame->data), frames);
  frame->pts = fifo_start_;
  fifo_start_ += frames;
  track_.send(frame.get());
}

void AudioTrackEncoder::drain() {
  // Every source has stopped: the track reaches the end of the recording, silent where
  // nothing came.
  if (state_.session_started())
    pad_to(monotonic_now() - state_.session_start(), kAudioStampTolerance);
  if (fifo_ && av_audio_fifo_size(fifo_.get()) > 0)
    encode_frames(av_audio_fifo_size(fifo_.get()));
  track_.send(nullptr);
}

Result<std::unique_ptr<TrackEncoder>> make_audio_track_encoder(const AudioSettings& settings,
                                                               Mp4Muxer& muxer,
                                                               WriterState& state) {
  const auto set_up = [&settings](AVCodecContext& encoder) {
    encoder.sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder.sample_rate = settings.sample_rate_hz;
    ffmpeg::set_default_layout(&encoder, settings.channels);
    encoder.bit_rate = settings.bit_rate;
    encoder.time_base = AVRational{1, settings.sample_rate_hz};
  };
  auto track = CodecTrack::open(avcodec_find_encoder(AV_CODEC_ID_AAC), kAac, set_up, muxer, state);
  if (!track)
    return Error{track.error()};
  return std::unique_ptr<TrackEncoder>(new AudioTrackEncoder(std::move(*track), state));
}

}  // namespace vantiro::recorder::linux_platform

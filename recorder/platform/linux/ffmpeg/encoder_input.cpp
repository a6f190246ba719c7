#include "ffmpeg/encoder_input.hpp"

#include <pthread.h>

#include <algorithm>

#include "posix/monotonic_clock.hpp"

namespace vantiro::recorder::linux_platform {

namespace {

constexpr AVRational kNanos{1, static_cast<int>(kNanosPerSecond)};
constexpr AVRational kVideoTimeBase{1, 90000};
// A fragment ends at each key frame; this bounds what a killed recording can lose.
constexpr MediaTime kMaxKeyFrameSpacing = 2 * kNanosPerSecond;
// Audio blocks whose stamps stray less than this from where the track ended join up.
constexpr MediaTime kAudioStampTolerance = 80 * kNanosPerSecond / 1000;
// How far an audio track may fall behind the clock before silence fills it. Longer than
// the bursts in which sound servers deliver (the first blocks come up to ~1 s late), so
// that no sound that is merely late is ever cut; short enough that the file's first
// fragment reaches the disk a few seconds after the start.
constexpr MediaTime kSilenceLag = 2 * kNanosPerSecond;
// Silence is added in steps of at least this much.
constexpr MediaTime kSilenceStep = kNanosPerSecond / 2;
constexpr std::size_t kVideoQueueFrames = 2;
constexpr std::size_t kAudioQueueBuffers = 32;

}  // namespace

void WriterState::fail(const std::string& error) {
  {
    std::lock_guard lock(error_mutex_);
    if (!error_)
      error_ = error;
  }
  set_status(WriterStatus::kFailed);
}

std::optional<std::string> WriterState::error() const {
  std::lock_guard lock(error_mutex_);
  return error_;
}

// ---- EncoderInput

EncoderInput::EncoderInput(ffmpeg::CodecContextPtr encoder, Mp4Muxer& muxer, int stream_index,
                           WriterState& state, std::size_t capacity)
    : encoder_(std::move(encoder)),
      muxer_(muxer),
      stream_index_(stream_index),
      state_(state),
      capacity_(capacity),
      packet_(av_packet_alloc()) {}

EncoderInput::~EncoderInput() {
  abandon();
}

bool EncoderInput::ready_for_more_media_data() const {
  std::lock_guard lock(mutex_);
  return !finished_ && queue_.size() < capacity_;
}

void EncoderInput::append(const SampleBuffer& buffer) {
  const MediaTime offset = buffer.presentation_time - state_.session_start();
  {
    std::lock_guard lock(mutex_);
    if (finished_ || queue_.size() >= capacity_)
      return;
    queue_.push_back(Item{buffer, offset});
  }
  wake_.notify_one();
}

void EncoderInput::mark_as_finished() {
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  wake_.notify_one();
}

void EncoderInput::reconsider() {
  {
    std::lock_guard lock(mutex_);
    reconsider_ = true;
  }
  wake_.notify_one();
}

void EncoderInput::start(const std::string& thread_name) {
  thread_ = std::jthread([this, name = thread_name.substr(0, 15)](std::stop_token stop) {
    pthread_setname_np(pthread_self(), name.c_str());
    run(stop);
  });
}

void EncoderInput::join() {
  if (thread_.joinable())
    thread_.join();
}

void EncoderInput::abandon() {
  if (!thread_.joinable())
    return;
  thread_.request_stop();
  wake_.notify_all();
  thread_.join();
}

void EncoderInput::run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (true) {
    const auto has_work = [this] { return !queue_.empty() || finished_ || reconsider_; };
    const std::optional<MediaTime> due = deadline();
    if (due) {
      wake_.wait_until(lock, stop, to_steady(*due), has_work);
    } else {
      wake_.wait(lock, stop, has_work);
    }
    if (stop.stop_requested())
      return;
    reconsider_ = false;
    if (!queue_.empty()) {
      Item item = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      if (state_.status() == WriterStatus::kWriting)
        encode(item.buffer, item.offset);
      lock.lock();
    } else if (finished_) {
      break;
    } else if (due && monotonic_now() >= *due) {
      lock.unlock();
      if (state_.status() == WriterStatus::kWriting)
        on_deadline();
      lock.lock();
    }
  }
  lock.unlock();
  if (state_.status() == WriterStatus::kWriting)
    drain();
}

void EncoderInput::send(const AVFrame* frame) {
  int result = avcodec_send_frame(encoder_.get(), frame);
  if (result < 0) {
    state_.fail("encoder error: " + ffmpeg::error_text(result));
    return;
  }
  while ((result = avcodec_receive_packet(encoder_.get(), packet_.get())) >= 0) {
    on_packet(*packet_);
    const Status written = muxer_.write(packet_.get(), stream_index_, encoder_->time_base);
    av_packet_unref(packet_.get());
    if (!written) {
      state_.fail(written.error());
      return;
    }
  }
  if (result != AVERROR(EAGAIN) && result != AVERROR_EOF)
    state_.fail("encoder error: " + ffmpeg::error_text(result));
}

// ---- VideoEncoderInput

Result<std::shared_ptr<VideoEncoderInput>> VideoEncoderInput::create(const VideoSettings& settings,
                                                                     Mp4Muxer& muxer,
                                                                     WriterState& state) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (codec == nullptr)
    return make_error("H.264 encoder (libx264) not available");
  ffmpeg::CodecContextPtr encoder(avcodec_alloc_context3(codec));
  if (!encoder)
    return make_error("cannot make the H.264 encoder");
  encoder->width = settings.width;
  encoder->height = encoded_height(settings.height);
  encoder->pix_fmt = AV_PIX_FMT_YUV420P;
  encoder->time_base = kVideoTimeBase;
  encoder->framerate = AVRational{kMaxFramesPerSecond, 1};
  encoder->bit_rate = settings.average_bit_rate;
  encoder->gop_size = settings.max_key_frame_interval;
  encoder->max_b_frames = 0;
  encoder->thread_count = 1;
  // The scaler writes limited-range BT.601.
  encoder->color_range = AVCOL_RANGE_MPEG;
  encoder->colorspace = AVCOL_SPC_SMPTE170M;
  if (muxer.wants_global_header())
    encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // "veryfast" keeps the High profile's tools ("ultrafast" falls back to Constrained
  // Baseline); "zerolatency" hands each frame's packet back at once.
  av_opt_set(encoder->priv_data, "preset", "veryfast", 0);
  av_opt_set(encoder->priv_data, "tune", "zerolatency", 0);
  av_opt_set(encoder->priv_data, "profile", "high", 0);
  av_opt_set_int(encoder->priv_data, "forced-idr", 1, 0);
  const int opened = avcodec_open2(encoder.get(), codec, nullptr);
  if (opened < 0)
    return make_error("cannot open the H.264 encoder: " + ffmpeg::error_text(opened));
  auto stream = muxer.add_stream(encoder.get());
  if (!stream)
    return Error{stream.error()};
  return std::make_shared<VideoEncoderInput>(std::move(encoder), muxer, *stream, state);
}

VideoEncoderInput::VideoEncoderInput(ffmpeg::CodecContextPtr encoder, Mp4Muxer& muxer,
                                     int stream_index, WriterState& state)
    : EncoderInput(std::move(encoder), muxer, stream_index, state, kVideoQueueFrames) {}

VideoEncoderInput::~VideoEncoderInput() {
  abandon();
}

void VideoEncoderInput::encode(const SampleBuffer& buffer, MediaTime offset) {
  const std::shared_ptr<const PixelBuffer>& picture = buffer.picture;
  AVCodecContext* context = encoder();
  if (!picture || picture->width != context->width || picture->height < context->height)
    return;

  // The frame borrows the picture; the picture goes back to its pool when the encoder
  // lets go of the frame.
  ffmpeg::FramePtr frame(av_frame_alloc());
  auto* holder = new std::shared_ptr<const PixelBuffer>(picture);
  frame->buf[0] = av_buffer_create(
      const_cast<std::uint8_t*>(picture->data.data()), picture->data.size(),
      [](void* opaque, std::uint8_t*) {
        delete static_cast<std::shared_ptr<const PixelBuffer>*>(opaque);
      },
      holder, AV_BUFFER_FLAG_READONLY);
  if (frame->buf[0] == nullptr) {
    delete holder;
    return;
  }
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = context->width;
  frame->height = context->height;  // an odd picture height loses its last row here
  frame->data[0] = const_cast<std::uint8_t*>(picture->y());
  frame->data[1] = const_cast<std::uint8_t*>(picture->u());
  frame->data[2] = const_cast<std::uint8_t*>(picture->v());
  frame->linesize[0] = picture->width;
  frame->linesize[1] = picture->width / 2;
  frame->linesize[2] = picture->width / 2;
  frame->color_range = AVCOL_RANGE_MPEG;
  frame->colorspace = AVCOL_SPC_SMPTE170M;
  submit(std::move(frame), offset);
}

void VideoEncoderInput::submit(ffmpeg::FramePtr frame, MediaTime offset) {
  // The first picture, taken just before the movie began (an audio block opened it), is
  // what the screen showed at its start; on a still screen it may be the only one.
  if (offset < 0) {
    if (last_pts_)
      return;
    offset = 0;
  }
  const AVRational time_base = encoder()->time_base;
  // At most 15 frames a second, counted in the track's own ticks, also when a repeated
  // picture and a new one meet: the new one moves back by less than a frame's time.
  std::int64_t pts = av_rescale_q(offset, kNanos, time_base);
  if (last_pts_)
    pts = std::max(pts, *last_pts_ + frame_ticks());
  offset = av_rescale_q(pts, time_base, kNanos);
  frame->pts = pts;
  const bool key = !last_key_offset_ || offset - *last_key_offset_ >= kMaxKeyFrameSpacing;
  frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  if (key)
    last_key_offset_ = offset;
  send(frame.get());
  last_pts_ = pts;
  last_frame_ = std::move(frame);
}

std::int64_t VideoEncoderInput::frame_ticks() const {
  return av_rescale_q_rnd(1, AVRational{1, kMaxFramesPerSecond}, encoder()->time_base, AV_ROUND_UP);
}

std::optional<MediaTime> VideoEncoderInput::deadline() const {
  if (!last_pts_ && !black_tried_ && state().session_started())
    return state().session_start() + kMaxKeyFrameSpacing;
  if (!last_frame_ || !last_key_offset_)
    return std::nullopt;
  return state().session_start() + *last_key_offset_ + kMaxKeyFrameSpacing;
}

ffmpeg::FramePtr VideoEncoderInput::black_frame() const {
  const AVCodecContext* context = encoder();
  ffmpeg::FramePtr frame(av_frame_alloc());
  if (!frame)
    return nullptr;
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = context->width;
  frame->height = context->height;
  if (av_frame_get_buffer(frame.get(), 0) < 0)
    return nullptr;
  // Limited-range black.
  for (int plane = 0; plane < 3; ++plane) {
    const int rows = plane == 0 ? frame->height : (frame->height + 1) / 2;
    std::fill_n(frame->data[plane], static_cast<std::size_t>(frame->linesize[plane]) * rows,
                plane == 0 ? 16 : 128);
  }
  frame->color_range = AVCOL_RANGE_MPEG;
  frame->colorspace = AVCOL_SPC_SMPTE170M;
  return frame;
}

void VideoEncoderInput::on_deadline() {
  if (!last_pts_) {
    // No picture yet (the screen stream broke before its first): black from the start.
    black_tried_ = true;
    if (ffmpeg::FramePtr black = black_frame())
      submit(std::move(black), 0);
    return;
  }
  if (!last_frame_)
    return;
  // The screen stayed still: the same picture again, as a key frame, now.
  ffmpeg::FramePtr again(av_frame_clone(last_frame_.get()));
  if (!again)
    return;
  submit(std::move(again), monotonic_now() - state().session_start());
}

void VideoEncoderInput::on_packet(AVPacket& packet) {
  // A frame lasts until the next one; the last one of the recording for one frame's time,
  // not for the gap before it (up to 2 s on a still screen).
  packet.duration = frame_ticks();
  if ((packet.flags & AV_PKT_FLAG_KEY) != 0 && packet.pts != AV_NOPTS_VALUE)
    last_key_offset_ = std::max(last_key_offset_.value_or(0),
                                av_rescale_q(packet.pts, encoder()->time_base, kNanos));
}

void VideoEncoderInput::drain() {
  // The last picture lasts until the recording ends.
  if (last_frame_) {
    ffmpeg::FramePtr last(av_frame_clone(last_frame_.get()));
    if (last)
      submit(std::move(last), monotonic_now() - state().session_start());
    last_frame_.reset();
  }
  send(nullptr);
}

// ---- AudioEncoderInput

Result<std::shared_ptr<AudioEncoderInput>> AudioEncoderInput::create(const AudioSettings& settings,
                                                                     Mp4Muxer& muxer,
                                                                     WriterState& state) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (codec == nullptr)
    return make_error("AAC encoder not available");
  ffmpeg::CodecContextPtr encoder(avcodec_alloc_context3(codec));
  if (!encoder)
    return make_error("cannot make the AAC encoder");
  encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
  encoder->sample_rate = settings.sample_rate_hz;
  ffmpeg::set_default_layout(encoder.get(), settings.channels);
  encoder->bit_rate = settings.bit_rate;
  encoder->time_base = AVRational{1, settings.sample_rate_hz};
  if (muxer.wants_global_header())
    encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int opened = avcodec_open2(encoder.get(), codec, nullptr);
  if (opened < 0)
    return make_error("cannot open the AAC encoder: " + ffmpeg::error_text(opened));
  auto stream = muxer.add_stream(encoder.get());
  if (!stream)
    return Error{stream.error()};
  return std::make_shared<AudioEncoderInput>(std::move(encoder), muxer, *stream, state);
}

AudioEncoderInput::AudioEncoderInput(ffmpeg::CodecContextPtr encoder, Mp4Muxer& muxer,
                                     int stream_index, WriterState& state)
    : EncoderInput(std::move(encoder), muxer, stream_index, state, kAudioQueueBuffers),
      timeline_(this->encoder()->sample_rate, kAudioStampTolerance) {
  fifo_.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, kChannels, this->encoder()->frame_size * 4));
}

AudioEncoderInput::~AudioEncoderInput() {
  abandon();
}

void AudioEncoderInput::encode(const SampleBuffer& buffer, MediaTime offset) {
  const std::shared_ptr<const AudioBuffer>& audio = buffer.audio;
  const AVCodecContext* context = encoder();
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

std::optional<MediaTime> AudioEncoderInput::deadline() const {
  if (!fifo_ || !state().session_started())
    return std::nullopt;
  const std::int64_t end_frame = timeline_.end_frame().value_or(0);
  return state().session_start() + end_frame * kNanosPerSecond / encoder()->sample_rate +
         kSilenceLag + kSilenceStep;
}

void AudioEncoderInput::on_deadline() {
  pad_to(monotonic_now() - state().session_start() - kSilenceLag, 0);
}

void AudioEncoderInput::pad_to(MediaTime offset, MediaTime min_gap) {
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

void AudioEncoderInput::write_silence(std::int64_t frames) {
  if (frames <= 0)
    return;
  const std::size_t chunk = 4096;
  scratch_.assign(chunk * kChannels, 0.0F);
  void* planes[kChannels] = {scratch_.data(), scratch_.data() + chunk};
  while (frames > 0) {
    const int n = static_cast<int>(std::min<std::int64_t>(frames, chunk));
    av_audio_fifo_write(fifo_.get(), planes, n);
    frames -= n;
    while (av_audio_fifo_size(fifo_.get()) >= encoder()->frame_size)
      encode_frames(encoder()->frame_size);
  }
}

void AudioEncoderInput::write_frames(const AudioBuffer& audio, std::uint32_t first,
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

void AudioEncoderInput::encode_frames(int frames) {
  const AVCodecContext* context = encoder();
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
  send(frame.get());
}

void AudioEncoderInput::drain() {
  // Every source has stopped: the track reaches the end of the recording, silent where
  // nothing came.
  if (state().session_started())
    pad_to(monotonic_now() - state().session_start(), kAudioStampTolerance);
  if (fifo_ && av_audio_fifo_size(fifo_.get()) > 0)
    encode_frames(av_audio_fifo_size(fifo_.get()));
  send(nullptr);
}

}  // namespace vantiro::recorder::linux_platform

// H.264 from I420 pictures: the video track's encoder (see track_encoder.hpp).
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

#include "ffmpeg/codec_track.hpp"
#include "ffmpeg/track_encoder.hpp"
#include "posix/monotonic_clock.hpp"

namespace vantiro::recorder::linux_platform {

namespace {

constexpr AVRational kNanos{1, static_cast<int>(kNanosPerSecond)};
constexpr AVRational kVideoTimeBase{1, 90000};
// A fragment ends at each key frame; this bounds what a killed recording can lose.
constexpr MediaTime kMaxKeyFrameSpacing = 2 * kNanosPerSecond;
constexpr EncoderNames kH264{"H.264 encoder (libx264) not available", "H.264 encoder"};

class VideoTrackEncoder final : public TrackEncoder {
 public:
  VideoTrackEncoder(CodecTrack track, const WriterState& state)
      : track_(std::move(track)), state_(state) {}

  void encode(const SampleBuffer& buffer, MediaTime offset) override;
  // Due 2 s into the movie while no picture came (black), then 2 s after the last key
  // frame (the same picture again).
  std::optional<MediaTime> deadline() const override;
  void on_deadline() override;
  // The last picture once more at the end, so that it lasts until the recording ends.
  void drain() override;

 private:
  void submit(ffmpeg::FramePtr frame, MediaTime offset);
  // Sends to the encoder; every packet that comes out passes on_packet() first.
  void send(const AVFrame* frame);
  void on_packet(AVPacket& packet);
  ffmpeg::FramePtr black_frame() const;
  std::int64_t frame_ticks() const;  // one frame at 15 per second, in the time base

  CodecTrack track_;
  const WriterState& state_;
  std::optional<std::int64_t> last_pts_;
  bool black_tried_ = false;
  std::optional<MediaTime> last_key_offset_;
  ffmpeg::FramePtr last_frame_;
};

}  // namespace

void VideoTrackEncoder::encode(const SampleBuffer& buffer, MediaTime offset) {
  const std::shared_ptr<const PixelBuffer>& picture = buffer.picture;
  AVCodecContext* context = track_.encoder();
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

void VideoTrackEncoder::submit(ffmpeg::FramePtr frame, MediaTime offset) {
  // The first picture, taken just before the movie began (an audio block opened it), is
  // what the screen showed at its start; on a still screen it may be the only one.
  if (offset < 0) {
    if (last_pts_)
      return;
    offset = 0;
  }
  const AVRational time_base = track_.encoder()->time_base;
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

void VideoTrackEncoder::send(const AVFrame* frame) {
  track_.send(frame, [this](AVPacket& packet) { on_packet(packet); });
}

std::int64_t VideoTrackEncoder::frame_ticks() const {
  return av_rescale_q_rnd(1, AVRational{1, kMaxFramesPerSecond}, track_.encoder()->time_base,
                          AV_ROUND_UP);
}

std::optional<MediaTime> VideoTrackEncoder::deadline() const {
  if (!last_pts_ && !black_tried_ && state_.session_started())
    return state_.session_start() + kMaxKeyFrameSpacing;
  if (!last_frame_ || !last_key_offset_)
    return std::nullopt;
  return state_.session_start() + *last_key_offset_ + kMaxKeyFrameSpacing;
}

ffmpeg::FramePtr VideoTrackEncoder::black_frame() const {
  const AVCodecContext* context = track_.encoder();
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

void VideoTrackEncoder::on_deadline() {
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
  submit(std::move(again), monotonic_now() - state_.session_start());
}

void VideoTrackEncoder::on_packet(AVPacket& packet) {
  // A frame lasts until the next one; the last one of the recording for one frame's time,
  // not for the gap before it (up to 2 s on a still screen).
  packet.duration = frame_ticks();
  if ((packet.flags & AV_PKT_FLAG_KEY) != 0 && packet.pts != AV_NOPTS_VALUE)
    last_key_offset_ = std::max(last_key_offset_.value_or(0),
                                av_rescale_q(packet.pts, track_.encoder()->time_base, kNanos));
}

void VideoTrackEncoder::drain() {
  // The last picture lasts until the recording ends.
  if (last_frame_) {
    ffmpeg::FramePtr last(av_frame_clone(last_frame_.get()));
    if (last)
      submit(std::move(last), monotonic_now() - state_.session_start());
    last_frame_.reset();
  }
  send(nullptr);
}

Result<std::unique_ptr<TrackEncoder>> make_video_track_encoder(const VideoSettings& settings,
                                                               Mp4Muxer& muxer,
                                                               WriterState& state) {
  const auto set_up = [&settings](AVCodecContext& encoder) {
    encoder.width = settings.width;
    encoder.height = encoded_height(settings.height);
    encoder.pix_fmt = AV_PIX_FMT_YUV420P;
    encoder.time_base = kVideoTimeBase;
    encoder.framerate = AVRational{kMaxFramesPerSecond, 1};
    encoder.bit_rate = settings.average_bit_rate;
    encoder.gop_size = settings.max_key_frame_interval;
    encoder.max_b_frames = 0;
    encoder.thread_count = 1;
    // The scaler writes limited-range BT.601.
    encoder.color_range = AVCOL_RANGE_MPEG;
    encoder.colorspace = AVCOL_SPC_SMPTE170M;
    // "veryfast" keeps the High profile's tools ("ultrafast" falls back to Constrained
    // Baseline); "zerolatency" hands each frame's packet back at once.
    av_opt_set(encoder.priv_data, "preset", "veryfast", 0);
    av_opt_set(encoder.priv_data, "tune", "zerolatency", 0);
    av_opt_set(encoder.priv_data, "profile", "high", 0);
    av_opt_set_int(encoder.priv_data, "forced-idr", 1, 0);
  };
  auto track =
      CodecTrack::open(avcodec_find_encoder_by_name("libx264"), kH264, set_up, muxer, state);
  if (!track)
    return Error{track.error()};
  return std::unique_ptr<TrackEncoder>(new VideoTrackEncoder(std::move(*track), state));
}

}  // namespace vantiro::recorder::linux_platform

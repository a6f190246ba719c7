#pragma once
// The writer's track inputs: each takes sample buffers without waiting into a short queue
// and encodes them on its own thread. A full queue makes the input "not ready", and the
// caller drops the buffer: the inputs are real-time, nothing upstream ever waits for them.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "audio_timeline.hpp"
#include "ffmpeg/ffmpeg_compat.hpp"
#include "ffmpeg/mp4_muxer.hpp"
#include "platform.hpp"

namespace vantiro::recorder::linux_platform {

// What the writer and its inputs share.
class WriterState {
 public:
  WriterStatus status() const { return status_.load(std::memory_order_acquire); }
  void set_status(WriterStatus status) { status_.store(status, std::memory_order_release); }
  // Any thread. Marks the writer failed, keeping the first error.
  void fail(const std::string& error);
  std::optional<std::string> error() const;

  // Set once before the first buffer is appended.
  void set_session_start(MediaTime time) {
    session_start_.store(time, std::memory_order_relaxed);
    session_started_.store(true, std::memory_order_release);
  }
  bool session_started() const { return session_started_.load(std::memory_order_acquire); }
  MediaTime session_start() const { return session_start_.load(std::memory_order_acquire); }

 private:
  std::atomic<WriterStatus> status_{WriterStatus::kUnknown};
  std::atomic<MediaTime> session_start_{0};
  std::atomic<bool> session_started_{false};
  mutable std::mutex error_mutex_;  // guards error_
  std::optional<std::string> error_;
};

class EncoderInput : public WriterInput {
 public:
  EncoderInput(ffmpeg::CodecContextPtr encoder, Mp4Muxer& muxer, int stream_index,
               WriterState& state, std::size_t capacity);
  ~EncoderInput() override;

  bool ready_for_more_media_data() const override;
  void append(const SampleBuffer& buffer) override;
  void mark_as_finished() override;

  // Control thread: starts encoding on a thread of that name (at most 15 characters);
  // after mark_as_finished(), join() returns once everything taken is encoded and the
  // encoder is drained.
  void start(const std::string& thread_name);
  void join();
  // Any thread: the input's deadline may have changed (the movie's session started).
  void reconsider();

 protected:
  // The input's thread. on_packet() may amend a packet before it is written.
  virtual void encode(const SampleBuffer& buffer, MediaTime offset) = 0;
  virtual void drain() = 0;
  // Host time at which on_deadline() is due, if any.
  virtual std::optional<MediaTime> deadline() const { return std::nullopt; }
  virtual void on_deadline() {}
  virtual void on_packet(AVPacket&) {}

  // Sends a frame (null: end of stream) and writes the packets that come out.
  void send(const AVFrame* frame);
  AVCodecContext* encoder() const { return encoder_.get(); }
  WriterState& state() const { return state_; }
  // Ends the thread without draining; derived destructors call it first.
  void abandon();

 private:
  struct Item {
    SampleBuffer buffer;
    MediaTime offset = 0;  // presentation time minus the session's start
  };
  void run(std::stop_token stop);

  ffmpeg::CodecContextPtr encoder_;
  Mp4Muxer& muxer_;
  const int stream_index_;
  WriterState& state_;
  const std::size_t capacity_;
  ffmpeg::PacketPtr packet_;  // the input's thread

  mutable std::mutex mutex_;  // guards queue_, finished_ and reconsider_
  std::condition_variable_any wake_;
  std::deque<Item> queue_;
  bool finished_ = false;
  bool reconsider_ = false;
  std::jthread thread_;
};

// H.264 from I420 pictures. A key frame at least every 2 seconds, repeating the last
// picture when the screen stays still, keeps fragments short. A picture stamped before
// the movie began shows from its start; a track still without a picture 2 seconds into
// the movie starts with a black one, so that the file's header and fragments are written
// whatever the screen does.
class VideoEncoderInput final : public EncoderInput {
 public:
  static Result<std::shared_ptr<VideoEncoderInput>> create(const VideoSettings& settings,
                                                           Mp4Muxer& muxer, WriterState& state);
  VideoEncoderInput(ffmpeg::CodecContextPtr encoder, Mp4Muxer& muxer, int stream_index,
                    WriterState& state);
  ~VideoEncoderInput() override;

 private:
  void encode(const SampleBuffer& buffer, MediaTime offset) override;
  void drain() override;
  std::optional<MediaTime> deadline() const override;
  void on_deadline() override;
  void on_packet(AVPacket& packet) override;
  void submit(ffmpeg::FramePtr frame, MediaTime offset);
  ffmpeg::FramePtr black_frame() const;

  std::int64_t frame_ticks() const;  // one frame at 15 per second, in the time base

  std::optional<std::int64_t> last_pts_;
  bool black_tried_ = false;
  std::optional<MediaTime> last_key_offset_;
  ffmpeg::FramePtr last_frame_;
};

// AAC from float audio, placed on the track by the buffers' clock times. A track that
// falls more than kSilenceLag behind the clock (a source that delivers nothing, or has
// stopped) is filled with silence up to that lag, so the file's header and fragments are
// written whatever the source does; sound that arrives later than that lag is cut.
class AudioEncoderInput final : public EncoderInput {
 public:
  static Result<std::shared_ptr<AudioEncoderInput>> create(const AudioSettings& settings,
                                                           Mp4Muxer& muxer, WriterState& state);
  AudioEncoderInput(ffmpeg::CodecContextPtr encoder, Mp4Muxer& muxer, int stream_index,
                    WriterState& state);
  ~AudioEncoderInput() override;

 private:
  void encode(const SampleBuffer& buffer, MediaTime offset) override;
  void drain() override;
  std::optional<MediaTime> deadline() const override;
  void on_deadline() override;
  // Silence up to `offset` (movie time) when the track ends more than `min_gap` before.
  void pad_to(MediaTime offset, MediaTime min_gap);
  void write_silence(std::int64_t frames);
  void write_frames(const AudioBuffer& audio, std::uint32_t first, std::uint32_t count);
  void encode_frames(int frames);

  AudioTimeline timeline_;
  ffmpeg::AudioFifoPtr fifo_;
  std::int64_t fifo_start_ = 0;  // track position of the fifo's first frame
  bool placed_ = false;
  std::vector<float> scratch_;
};

}  // namespace vantiro::recorder::linux_platform

#pragma once
// The writer on Linux: libx264 and FFmpeg's AAC encoder feeding a fragmented MP4.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ffmpeg/encoder_input.hpp"
#include "ffmpeg/mp4_muxer.hpp"
#include "ffmpeg/track_encoder.hpp"
#include "ffmpeg/writer_state.hpp"
#include "platform.hpp"

namespace vantiro::recorder::linux_platform {

class FfmpegWriter final : public Writer {
 public:
  static Result<std::unique_ptr<FfmpegWriter>> create(const std::string& path);
  ~FfmpegWriter() override;

  Result<std::shared_ptr<WriterInput>> add_video_input(const VideoSettings& settings) override;
  Result<std::shared_ptr<WriterInput>> add_audio_input(const AudioSettings& settings) override;
  bool start_writing() override;
  std::optional<std::string> error() const override { return state_.error(); }
  WriterStatus status() const override { return state_.status(); }
  void start_session(MediaTime time) override;
  void finish_writing() override;
  std::string output_path() const override { return muxer_->path(); }

 private:
  explicit FfmpegWriter(std::unique_ptr<Mp4Muxer> muxer) : muxer_(std::move(muxer)) {}
  // The next track, encoded by what `make_encoder` makes, behind an input that holds at
  // most `capacity` buffers.
  using EncoderMaker = std::function<Result<std::unique_ptr<TrackEncoder>>()>;
  Result<std::shared_ptr<WriterInput>> add_input(const EncoderMaker& make_encoder,
                                                 std::size_t capacity);

  WriterState state_;
  std::unique_ptr<Mp4Muxer> muxer_;
  std::vector<std::shared_ptr<EncoderInput>> inputs_;  // in track order
};

}  // namespace vantiro::recorder::linux_platform

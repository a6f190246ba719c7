#include "ffmpeg/ffmpeg_writer.hpp"

namespace vantiro::recorder::linux_platform {

namespace {
// Buffers an input holds before it is not ready and the next is dropped.
constexpr std::size_t kVideoQueueFrames = 2;
constexpr std::size_t kAudioQueueBuffers = 32;
}  // namespace

Result<std::unique_ptr<FfmpegWriter>> FfmpegWriter::create(const std::string& path) {
  auto muxer = Mp4Muxer::create(path);
  if (!muxer)
    return Error{muxer.error()};
  return std::unique_ptr<FfmpegWriter>(new FfmpegWriter(std::move(*muxer)));
}

FfmpegWriter::~FfmpegWriter() {
  // An unfinished recording (the process is ending): stop encoding, leave the file as is.
  inputs_.clear();
}

Result<std::shared_ptr<WriterInput>> FfmpegWriter::add_input(const EncoderMaker& make_encoder,
                                                             std::size_t capacity) {
  if (state_.status() != WriterStatus::kUnknown)
    return make_error("writer already started");
  auto encoder = make_encoder();
  if (!encoder)
    return Error{encoder.error()};
  auto input = std::make_shared<EncoderInput>(std::move(*encoder), state_, capacity);
  inputs_.push_back(input);
  return std::shared_ptr<WriterInput>(std::move(input));
}

Result<std::shared_ptr<WriterInput>> FfmpegWriter::add_video_input(const VideoSettings& settings) {
  return add_input([&] { return make_video_track_encoder(settings, *muxer_, state_); },
                   kVideoQueueFrames);
}

Result<std::shared_ptr<WriterInput>> FfmpegWriter::add_audio_input(const AudioSettings& settings) {
  return add_input([&] { return make_audio_track_encoder(settings, *muxer_, state_); },
                   kAudioQueueBuffers);
}

bool FfmpegWriter::start_writing() {
  if (state_.status() != WriterStatus::kUnknown)
    return false;
  if (auto opened = muxer_->open(); !opened) {
    state_.fail(opened.error());
    return false;
  }
  state_.set_status(WriterStatus::kWriting);
  // Threads named by track number, so a profile shows which track costs what.
  for (std::size_t i = 0; i < inputs_.size(); ++i)
    inputs_[i]->start("rec-track-" + std::to_string(i + 1));
  return true;
}

void FfmpegWriter::start_session(MediaTime time) {
  state_.set_session_start(time);
  // Their deadlines count from the session's start: a track that never gets a buffer
  // must still fill in on time.
  for (const auto& input : inputs_)
    input->reconsider();
}

void FfmpegWriter::finish_writing() {
  const WriterStatus status = state_.status();
  if (status != WriterStatus::kWriting && status != WriterStatus::kFailed)
    return;
  for (const auto& input : inputs_) {
    input->mark_as_finished();
    input->join();
  }
  const Status closed = muxer_->close();
  if (!closed) {
    state_.fail(closed.error());
  } else if (state_.status() == WriterStatus::kWriting) {
    state_.set_status(WriterStatus::kCompleted);
  }
}

}  // namespace vantiro::recorder::linux_platform

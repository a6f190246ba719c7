#include "recorder.hpp"

#include <filesystem>
#include <system_error>

namespace vantiro::recorder {

std::shared_ptr<Recorder> Recorder::create(Platform& platform) {
  return std::make_shared<Recorder>(Passkey{}, platform);
}

Recorder::Recorder(Passkey, Platform& platform) : platform_(platform) {}

Recorder::~Recorder() {
  // A recording left running (a start that failed at its last steps) ends with the
  // process: stop the sources so that nothing arrives while the members go away.
  mic_.stop();
  if (stream_)
    stream_->stop();
}

Status Recorder::start(const std::string& path) {
  // A relative path resolves against the working folder.
  std::error_code ec;
  std::filesystem::path file = std::filesystem::absolute(path, ec);
  if (ec)
    file = path;
  // A file already there is replaced; when it cannot be removed the writer decides. A
  // folder is never removed: the writer then fails with a text that names the problem.
  if (!std::filesystem::is_directory(file, ec))
    std::filesystem::remove(file, ec);

  auto displays = platform_.displays();
  if (!displays)
    return Error{displays.error()};
  if (displays->empty())
    return make_error("No display");
  const DisplayInfo display = displays->front();

  const int height = scaled_height(display.width, display.height);
  const StreamConfiguration config = make_stream_configuration(height);

  auto made = platform_.make_writer(file.string());
  if (!made)
    return Error{made.error()};
  std::unique_ptr<Writer> writer = std::move(*made);
  auto video = writer->add_video_input(make_video_settings(height));
  if (!video)
    return Error{video.error()};
  auto system_audio = writer->add_audio_input(make_audio_settings());
  if (!system_audio)
    return Error{system_audio.error()};
  auto mic = writer->add_audio_input(make_audio_settings());
  if (!mic)
    return Error{mic.error()};
  if (!writer->start_writing())
    return make_error(writer->error().value_or("writer start failed"));

  writer_ = std::move(writer);
  video_input_ = std::move(*video);
  system_audio_input_ = std::move(*system_audio);
  mic_input_ = std::move(*mic);

  // From here on a track without sound counts as silent.
  const MediaTime begun = platform_.host_time();
  system_level_.begin(begun);
  mic_level_.begin(begun);

  auto stream = platform_.make_stream(display, config, *this);
  if (auto added = stream->add_output(*this, StreamOutputType::kScreen, queue_); !added)
    return added;
  if (auto added = stream->add_output(*this, StreamOutputType::kAudio, queue_); !added)
    return added;
  stream_ = std::move(stream);
  if (auto started = stream_->start(); !started)
    return started;

  return mic_.start(platform_, std::weak_ptr<const MicTarget>(shared_from_this()));
}

std::int64_t Recorder::stop() {
  // Sources first, so that no buffer arrives while the inputs and the writer finish.
  mic_.stop();
  if (stream_) {
    stream_->stop();
    stream_.reset();
  }
  for (const auto& input : {video_input_, system_audio_input_, mic_input_}) {
    if (input)
      input->mark_as_finished();
  }
  if (!writer_)
    return 0;
  writer_->finish_writing();
  std::error_code ec;
  const auto size = std::filesystem::file_size(writer_->output_path(), ec);
  return ec ? 0 : static_cast<std::int64_t>(size);
}

void Recorder::on_sample_buffer(const SampleBuffer& buffer, StreamOutputType type) {
  if (!buffer.data_ready)
    return;
  if (!writer_ || writer_->status() != WriterStatus::kWriting)
    return;
  // The first buffer of either kind fixes the start of the movie, even a screen frame
  // that is itself not written below.
  if (!session_started_.load(std::memory_order_relaxed)) {
    writer_->start_session(buffer.presentation_time);
    session_started_.store(true, std::memory_order_release);
  }
  switch (type) {
    case StreamOutputType::kAudio:
      if (system_audio_input_->ready_for_more_media_data()) {
        system_audio_input_->append(buffer);
        if (buffer.audio)
          system_level_.add(*buffer.audio, buffer.presentation_time);
      }
      return;
    case StreamOutputType::kScreen:
      // Idle, blank, suspended, started and stopped frames hold no new picture.
      if (!is_complete_frame(buffer))
        return;
      if (video_input_->ready_for_more_media_data())
        video_input_->append(buffer);
      return;
    default:
      return;
  }
}

RecordingLevels Recorder::levels() {
  const MediaTime now = platform_.host_time();
  return RecordingLevels{system_level_.read(now), mic_level_.read(now)};
}

void Recorder::on_mic_written(const AudioBuffer& block, MediaTime first_frame_time) const {
  mic_level_.add(block, first_frame_time);
}

void Recorder::on_stream_stopped(const std::string& error_description) {
  platform_.write_diagnostic("stream stop err: " + error_description);
}

}  // namespace vantiro::recorder

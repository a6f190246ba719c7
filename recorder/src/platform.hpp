#pragma once
// The small interfaces behind which each operating system provides capture, conversion and
// writing. The recorder's rules above them include no OS or media-library header; tests
// drive them with fakes, and platform/linux/ holds the X11, PulseAudio and FFmpeg versions.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media.hpp"
#include "serial_queue.hpp"
#include "settings.hpp"
#include "vantiro/result.hpp"

namespace vantiro::recorder {

// One display that can be captured, in the platform's order (the first is the one we record).
struct DisplayInfo {
  std::string name;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Receives the buffers of a capture stream. Called on the serial queue given with it.
class StreamOutput {
 public:
  virtual ~StreamOutput() = default;
  virtual void on_sample_buffer(const SampleBuffer& buffer, StreamOutputType type) = 0;
};

// Told when a capture stream stops by itself. Called on a capture thread.
class StreamDelegate {
 public:
  virtual ~StreamDelegate() = default;
  virtual void on_stream_stopped(const std::string& error_description) = 0;
};

// A running capture of one display (with the pointer) and of the system's sound.
// Every method is called from one control thread.
class CaptureStream {
 public:
  virtual ~CaptureStream() = default;
  // Registers `output` for buffers of `type`, delivered on `queue`.
  virtual Status add_output(StreamOutput& output, StreamOutputType type, SerialQueue& queue) = 0;
  // Returns once capture runs; buffers may arrive before it returns.
  virtual Status start() = 0;
  // Returns once capture has stopped and every buffer delivered to an output was handled.
  virtual void stop() = 0;
};

// Status of a writer; the values match the capture framework's writer.
enum class WriterStatus : int { kUnknown = 0, kWriting = 1, kCompleted = 2, kFailed = 3 };

// One real-time track input of a writer. ready_for_more_media_data() and append() may be
// called from any thread, but for one input from one thread at a time.
class WriterInput {
 public:
  virtual ~WriterInput() = default;
  // False while the input cannot take a buffer at once; the caller then drops it.
  virtual bool ready_for_more_media_data() const = 0;
  // Takes the buffer without waiting; the outcome is not reported.
  virtual void append(const SampleBuffer& buffer) = 0;
  // No more buffers follow. Control thread.
  virtual void mark_as_finished() = 0;
};

// Writes tracks into one MP4 file. Control-thread methods unless said otherwise.
class Writer {
 public:
  virtual ~Writer() = default;
  // Tracks are numbered in the order their inputs are added.
  virtual Result<std::shared_ptr<WriterInput>> add_video_input(const VideoSettings& settings) = 0;
  virtual Result<std::shared_ptr<WriterInput>> add_audio_input(const AudioSettings& settings) = 0;
  // True when writing began; otherwise error() may tell why.
  virtual bool start_writing() = 0;
  virtual std::optional<std::string> error() const = 0;
  // Any thread.
  virtual WriterStatus status() const = 0;
  // The movie's time line begins at `time`. Called once, before the first append.
  virtual void start_session(MediaTime time) = 0;
  // Finalises the file; returns when it is complete (or failed).
  virtual void finish_writing() = 0;
  virtual std::string output_path() const = 0;
};

// The microphone: the system's current input device. Control-thread methods.
class AudioEngine {
 public:
  virtual ~AudioEngine() = default;
  // `buffer` in the tap's format; `first_frame_time` is the host time at which its first
  // frame was captured. Buffers that follow each other in the input get times that
  // follow each other too, also when they are read late.
  using TapHandler = std::function<void(const AudioBuffer& buffer, MediaTime first_frame_time)>;
  // The format in which the engine delivers the input device's sound; an error when the
  // device cannot be reached.
  virtual Result<AudioFormat> input_format() = 0;
  // `handler` is called on the engine's thread with each captured buffer of about
  // `buffer_frames` frames in `format`, once the engine runs.
  virtual void install_tap(std::uint32_t buffer_frames, const AudioFormat& format,
                           TapHandler handler) = 0;
  virtual Status start() = 0;
  // Returns once the tap handler no longer runs.
  virtual void stop() = 0;
  virtual void remove_tap() = 0;
};

// Converts audio between formats. One thread at a time.
class AudioConverter {
 public:
  virtual ~AudioConverter() = default;
  // The most frames that converting `input_frames` more can give, counting the frames
  // the converter holds back from earlier calls.
  virtual std::uint32_t max_output_frames(std::uint32_t input_frames) const = 0;
  // Converts all of `input` once into `output` (its capacity set by the caller) and sets
  // output.frame_length. Samples the converter holds back come out with the next call.
  virtual Status convert(const AudioBuffer& input, AudioBuffer& output) = 0;
  // The end of the input: hands out what the converter still holds back.
  virtual Status flush(AudioBuffer& output) = 0;
};

// The facilities of one operating system.
class Platform {
 public:
  virtual ~Platform() = default;
  // The displays that can be captured, or the error of asking for them.
  virtual Result<std::vector<DisplayInfo>> displays() = 0;
  virtual Result<std::unique_ptr<Writer>> make_writer(const std::string& absolute_path) = 0;
  virtual std::unique_ptr<CaptureStream> make_stream(const DisplayInfo& display,
                                                     const StreamConfiguration& config,
                                                     StreamDelegate& delegate) = 0;
  virtual std::unique_ptr<AudioEngine> make_audio_engine() = 0;
  // Null when the platform cannot convert between the two formats.
  virtual std::unique_ptr<AudioConverter> make_converter(const AudioFormat& from,
                                                         const AudioFormat& to) = 0;
  // The host clock. Any thread.
  virtual MediaTime host_time() = 0;
  // Writes one diagnostic line (LF added) to standard error. Any thread.
  virtual void write_diagnostic(std::string_view line) = 0;
};

}  // namespace vantiro::recorder

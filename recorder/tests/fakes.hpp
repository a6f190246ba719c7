/*
 * Stands in for the operating system in tests: the platform object makes writers, streams, engines
 * and converters that write to its log or advance its clock. Those objects hold references to that
 * log or clock, so the platform must outlive them. Outcome fields are copied into an object when
 * it is made, so a test sets them on the platform before the recorder asks for the object.
 * Afterwards it reaches the writer, engine and converter through raw pointers that are valid only
 * while their owner keeps them.
 */
#pragma once
// Fakes of every platform interface, recording what the recorder asks of them in one
// shared call log, with the outcomes a test chooses.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform.hpp"

namespace vantiro::recorder::testing {

using CallLog = std::vector<std::string>;

// Appended buffers are kept in order but not logged; only finishing reaches the log. append() does
// not consult ready, so a buffer pushed while ready is false still shows up in appended.
class FakeInput final : public WriterInput {
 public:
  FakeInput(std::string name, CallLog& log) : name_(std::move(name)), log_(log) {}
  bool ready_for_more_media_data() const override { return ready; }
  void append(const SampleBuffer& buffer) override { appended.push_back(buffer); }
  void mark_as_finished() override { log_.push_back(name_ + ".finish"); }

  bool ready = true;
  std::vector<SampleBuffer> appended;

 private:
  std::string name_;
  CallLog& log_;
};

class FakeWriter final : public Writer {
 public:
  FakeWriter(std::string path, CallLog& log) : path_(std::move(path)), log_(log) {}

  Result<std::shared_ptr<WriterInput>> add_video_input(const VideoSettings& settings) override {
    log_.push_back("writer.add_video " + std::to_string(settings.width) + "x" +
                   std::to_string(settings.height));
    video_settings = settings;
    // The writer keeps the concrete type as well, so a test can read appended or change ready on
    // the same input the recorder holds.
    video = std::make_shared<FakeInput>("video", log_);
    return std::shared_ptr<WriterInput>(video);
  }
  Result<std::shared_ptr<WriterInput>> add_audio_input(const AudioSettings& settings) override {
    log_.push_back("writer.add_audio " + std::to_string(settings.sample_rate_hz) + "/" +
                   std::to_string(settings.channels) + "/" + std::to_string(settings.bit_rate));
    // Tracks are told apart by order alone: the first audio input becomes system_audio, the second
    // mic. The name on the next line is chosen before slot is assigned, so it still sees
    // system_audio empty on the first call.
    auto& slot = system_audio ? mic : system_audio;
    slot = std::make_shared<FakeInput>(system_audio ? "mic" : "system_audio", log_);
    return std::shared_ptr<WriterInput>(slot);
  }
  bool start_writing() override {
    log_.push_back("writer.start_writing");
    // When starts is false the status stays as it was, and error() returns error_text whatever the
    // outcome.
    if (starts)
      status_value = WriterStatus::kWriting;
    return starts;
  }
  std::optional<std::string> error() const override { return error_text; }
  WriterStatus status() const override { return status_value; }
  void start_session(MediaTime time) override {
    log_.push_back("writer.start_session");
    session_starts.push_back(time);
  }
  void finish_writing() override {
    log_.push_back("writer.finish_writing");
    // Completes from whatever status came before, even if writing never started.
    status_value = WriterStatus::kCompleted;
  }
  std::string output_path() const override { return path_; }

  bool starts = true;
  std::optional<std::string> error_text;
  WriterStatus status_value = WriterStatus::kUnknown;
  std::vector<MediaTime> session_starts;
  VideoSettings video_settings;
  std::shared_ptr<FakeInput> video;
  std::shared_ptr<FakeInput> system_audio;
  std::shared_ptr<FakeInput> mic;

 private:
  std::string path_;
  CallLog& log_;
};

class FakeStream final : public CaptureStream {
 public:
  explicit FakeStream(CallLog& log) : log_(log) {}
  // The output and queue are ignored, so the stream itself delivers no samples. The call is logged
  // before the error is considered, so a refused attempt is visible too.
  Status add_output(StreamOutput&, StreamOutputType type, SerialQueue&) override {
    log_.push_back("stream.add_output " + std::to_string(static_cast<int>(type)));
    if (add_output_error)
      return make_error(*add_output_error);
    return {};
  }
  Status start() override {
    log_.push_back("stream.start");
    if (start_error)
      return make_error(*start_error);
    return {};
  }
  void stop() override { log_.push_back("stream.stop"); }

  std::optional<std::string> add_output_error;
  std::optional<std::string> start_error;

 private:
  CallLog& log_;
};

class FakeEngine final : public AudioEngine {
 public:
  explicit FakeEngine(CallLog& log) : log_(log) {}
  Result<AudioFormat> input_format() override {
    log_.push_back("engine.input_format");
    return format;
  }
  void install_tap(std::uint32_t buffer_frames, const AudioFormat&, TapHandler handler) override {
    log_.push_back("engine.install_tap " + std::to_string(buffer_frames));
    // Kept so that a test can call it with microphone audio of its own. remove_tap() only logs and
    // leaves this handler in place.
    tap = std::move(handler);
  }
  Status start() override {
    log_.push_back("engine.start");
    if (start_error)
      return make_error(*start_error);
    return {};
  }
  void stop() override { log_.push_back("engine.stop"); }
  void remove_tap() override { log_.push_back("engine.remove_tap"); }

  AudioFormat format{44100, 1, false};
  std::optional<std::string> start_error;
  TapHandler tap;

 private:
  CallLog& log_;
};

// Converts by rate ratio with silence, advancing the host clock as if the work took time.
// Holds nothing back.
class FakeConverter final : public AudioConverter {
 public:
  FakeConverter(AudioFormat from, AudioFormat to, MediaTime& clock)
      : from_(from), to_(to), clock_(clock) {}
  // Rounds up, in 64 bits because the product can exceed 32. From 44100 to 48000 Hz, 1024 frames
  // give 49152000 / 44100 = 1114.56, so 1115. The source rate must not be zero.
  std::uint32_t max_output_frames(std::uint32_t input_frames) const override {
    const auto scaled =
        static_cast<std::uint64_t>(input_frames) * static_cast<std::uint64_t>(to_.sample_rate_hz);
    const auto rate = static_cast<std::uint64_t>(from_.sample_rate_hz);
    return static_cast<std::uint32_t>((scaled + rate - 1) / rate);
  }
  Status flush(AudioBuffer& output) override {
    ++flushes;
    output.frame_length = 0;
    return {};
  }
  Status convert(const AudioBuffer& input, AudioBuffer& output) override {
    capacities.push_back(output.frame_capacity);
    // Time passes even when the conversion then fails. A host time read after convert() is
    // therefore later than one read before it, which exposes a stamp taken on the wrong side of
    // the call.
    clock_ += kConversionTime;
    if (fails)
      return make_error("conversion failed");
    // Rounds down, so 1024 frames from 44100 to 48000 Hz become 1114, within the 1115 that
    // max_output_frames() promises. A smaller output buffer cuts the count to its capacity. Only
    // the length is set here, not the samples.
    const auto frames = static_cast<std::uint32_t>(static_cast<double>(input.frame_length) *
                                                   to_.sample_rate_hz / from_.sample_rate_hz);
    output.frame_length = std::min(frames, output.frame_capacity);
    return {};
  }

  // One millisecond, in nanoseconds.
  static constexpr MediaTime kConversionTime = 1'000'000;
  bool fails = false;
  std::vector<std::uint32_t> capacities;
  int flushes = 0;

 private:
  AudioFormat from_;
  AudioFormat to_;
  MediaTime& clock_;
};

class FakePlatform final : public Platform {
 public:
  Result<std::vector<DisplayInfo>> displays() override {
    log.push_back("displays");
    if (displays_error)
      return make_error(*displays_error);
    return display_list;
  }
  Result<std::unique_ptr<Writer>> make_writer(const std::string& absolute_path) override {
    log.push_back("make_writer " + absolute_path);
    if (writer_error)
      return make_error(*writer_error);
    auto made = std::make_unique<FakeWriter>(absolute_path, log);
    made->starts = writer_starts;
    made->error_text = writer_start_error;
    // Taken before the move below, which leaves made empty. After a refused request, writer still
    // has its earlier value.
    writer = made.get();
    return std::unique_ptr<Writer>(std::move(made));
  }
  std::unique_ptr<CaptureStream> make_stream(const DisplayInfo& display,
                                             const StreamConfiguration& config,
                                             StreamDelegate& delegate) override {
    log.push_back("make_stream " + display.name);
    stream_config = config;
    // The stream itself is not kept; a test plays its part by calling this delegate, which must
    // still be alive then.
    stream_delegate = &delegate;
    auto made = std::make_unique<FakeStream>(log);
    made->add_output_error = stream_add_output_error;
    made->start_error = stream_start_error;
    return made;
  }
  std::unique_ptr<AudioEngine> make_audio_engine() override {
    // Making an engine adds no log entry; only calls on the engine do.
    auto made = std::make_unique<FakeEngine>(log);
    made->format = mic_format;
    made->start_error = engine_start_error;
    engine = made.get();
    return made;
  }
  std::unique_ptr<AudioConverter> make_converter(const AudioFormat& from,
                                                 const AudioFormat& to) override {
    log.push_back("make_converter");
    // Recorded before availability is checked, so the requested format can be read even when the
    // answer is null.
    converter_target = to;
    if (!converter_available)
      return nullptr;
    auto made = std::make_unique<FakeConverter>(from, to, clock);
    converter = made.get();
    return made;
  }
  MediaTime host_time() override { return clock; }
  // The text is copied, since a view need not outlive the call.
  void write_diagnostic(std::string_view line) override { diagnostics.emplace_back(line); }

  CallLog log;
  std::vector<DisplayInfo> display_list{{"main", 0, 0, 1440, 900}};
  std::optional<std::string> displays_error;
  std::optional<std::string> writer_error;
  bool writer_starts = true;
  // Only the text the writer reports; to make starting fail, writer_starts must be false as well.
  std::optional<std::string> writer_start_error;
  std::optional<std::string> stream_add_output_error;
  std::optional<std::string> stream_start_error;
  std::optional<std::string> engine_start_error;
  AudioFormat mic_format{44100, 1, false};
  bool converter_available = true;
  // Starts at 5 s and stands still unless a conversion or a test moves it.
  MediaTime clock = 5'000'000'000;
  std::vector<std::string> diagnostics;

  // What the recorder made, still owned by it.
  FakeWriter* writer = nullptr;
  FakeEngine* engine = nullptr;
  FakeConverter* converter = nullptr;
  StreamConfiguration stream_config;
  StreamDelegate* stream_delegate = nullptr;
  AudioFormat converter_target;
};

}  // namespace vantiro::recorder::testing

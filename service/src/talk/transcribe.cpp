/*
 * Runs a recording's audio tracks through a speech recogniser and merges the utterances into one
 * transcript ordered by start time. The recogniser is chosen once per call: the remote endpoint
 * when a URL is given, otherwise a worker per track. The workers share one language model file,
 * which has to be written before the first of them starts. Each track fills a result slot of its
 * own, so two can run at once without a lock.
 */
#include "talk/transcribe.hpp"

#include <algorithm>
#include <optional>
#include <thread>

#include "talk/audio_tracks.hpp"
#include "talk/language_model.hpp"
#include "talk/remote_transcriber.hpp"
#include "talk/speech_worker_client.hpp"
#include "talk/voice_activity.hpp"
#include "util/files.hpp"

namespace vantiro::service::talk {
namespace {

// The recorder writes the system sound first and the microphone second; later tracks
// (none today) are not the meeting's.
constexpr int kTracksRead = 2;

Side side_of(int track) {
  return track == 0 ? Side::kOthers : Side::kYou;
}

Result<std::vector<Utterance>> remote_track(const std::filesystem::path& recording, int track,
                                            const TranscriberEndpoint& endpoint,
                                            std::chrono::seconds time_limit) {
  auto samples = decode_audio_track(recording, track);
  if (!samples)
    return make_error(samples.error());
  auto segments = find_speech(*samples);
  // A silent track is a success with no utterances, and the endpoint is not called for it.
  if (segments.empty())
    return std::vector<Utterance>{};
  return transcribe_remote(endpoint, *samples, segments, side_of(track), time_limit);
}

}  // namespace

Result<Transcript> transcribe_recording(const std::filesystem::path& recording,
                                        const Vocabulary& words, const TranscribeOptions& options) {
  auto tracks = count_audio_tracks(recording);
  if (!tracks)
    return make_error(tracks.error());
  const int count = std::min(*tracks, kTracksRead);
  // Comes before the recogniser is set up, so a recording without sound succeeds whatever the URL
  // or work folder.
  if (count == 0)
    return Transcript{};

  // Parsed ahead of the tracks so that a bad URL fails before any decoding. Whether it holds a
  // value later decides which recogniser runs.
  std::optional<TranscriberEndpoint> endpoint;
  if (!options.transcriber_url.empty()) {
    auto parsed = parse_transcriber_url(options.transcriber_url);
    if (!parsed)
      return make_error(parsed.error());
    endpoint = *parsed;
  }
  // Declared outside the block below so that it outlives the runs, which read the model from its
  // folder.
  std::optional<TempDir> scratch;
  std::filesystem::path model;
  if (!endpoint) {
    auto dir = TempDir::create(options.work_folder, "speech-");
    if (!dir)
      return make_error("The speech recogniser has no room to work.");
    scratch.emplace(std::move(*dir));
    model = scratch->path() / "meeting.arpa";
    if (auto st = write_file_atomic(model, arpa_model(meeting_sentences(words))); !st)
      return make_error("The speech recogniser has no room to work.");
  }

  // Sized up front: the threads write to different elements and the vector never reallocates under
  // them.
  std::vector<std::optional<Result<std::vector<Utterance>>>> results(static_cast<size_t>(count));
  auto run = [&](int track) {
    if (endpoint)
      results[static_cast<size_t>(track)] =
          remote_track(recording, track, *endpoint, options.time_limit);
    else
      results[static_cast<size_t>(track)] = recognise_track_in_worker(
          {options.worker_program, recording, track, side_of(track), model, options.time_limit});
  };
  if (options.parallel_tracks >= 2 && count == 2) {
    // The second track gets the new thread and the first uses this one. The join must come before
    // the slots are read and before the locals that the lambda holds by reference go away.
    std::thread second(run, 1);
    run(0);
    second.join();
  } else {
    for (int track = 0; track < count; ++track)
      run(track);
  }

  Transcript transcript;
  // Read in track order once every track has finished, so if both failed the caller gets the
  // system sound's error.
  for (auto& result : results) {
    if (!*result)
      return make_error(result->error());
    for (auto& u : result->value())
      transcript.utterances.push_back(std::move(u));
  }
  // Stable, so utterances of both sides starting at the same moment keep track order: "Others"
  // before "You".
  std::stable_sort(transcript.utterances.begin(), transcript.utterances.end(),
                   [](const Utterance& a, const Utterance& b) { return a.start_s < b.start_s; });
  return transcript;
}

}  // namespace vantiro::service::talk

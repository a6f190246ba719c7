// vantiro-speech-worker: recognises the speech of one audio track of a recording.
//
// Started by the service for each track to recognise, so that a crash or a hang in the
// decoder or the recogniser fails that step only. Its lines are in
// workers/worker_protocol.hpp.
#include <iostream>
#include <string>

#include "talk/audio_tracks.hpp"
#include "talk/sphinx_recogniser.hpp"
#include "talk/voice_activity.hpp"
#include "vantiro/program_info.hpp"
#include "workers/worker_channel.hpp"
#include "workers/worker_protocol.hpp"

namespace {

using namespace vantiro::service::talk;

namespace workers = vantiro::service::workers;

const vantiro::ProgramHelp kHelp{
    "vantiro-speech-worker", "",
    "Recognises the speech of recordings for vantiro-service, which starts it and sends its\n"
    "requests on standard input.\n"};

// Answers one request. Each way out sends a closing done or error line, which is what the service
// reads on for.
void transcribe(const workers::WorkerChannel& channel, const workers::TranscribeRequest& request) {
  const auto reply = [&](const std::string& line) { channel.answer(line); };
  auto samples = decode_audio_track(request.recording, request.track);
  if (!samples) {
    reply(workers::error_answer(samples.error()));
    return;
  }
  auto segments = find_speech(*samples);
  // A silent track is a success with no utterances, answered before the costly loading of the
  // models.
  if (segments.empty()) {
    reply(workers::done_line(0));
    return;
  }
  // Created anew for each request, because the meeting model comes with the request.
  auto recogniser = SphinxRecogniser::create(debian_sphinx_model(), request.model);
  if (!recogniser) {
    reply(workers::error_answer(recogniser.error()));
    return;
  }
  // Only a diagnostic: such words do not stop the recognition, so they go to stderr and not into
  // the answer.
  for (const auto& word : recogniser->unspellable_words())
    std::cerr << "speech worker: no pronunciation for \"" << word << "\"\n";
  int count = 0;
  for (const auto& segment : segments) {
    // A view into the decoded samples, from begin up to but not including end; no sound is copied.
    std::span<const int16_t> speech(samples->data() + segment.begin, segment.end - segment.begin);
    // Sample positions become seconds in the track: at 16 kHz, sample 32000 is 2.0 s.
    auto words = recogniser->recognise(speech, static_cast<double>(segment.begin) / kSpeechRate);
    if (!words) {
      reply(workers::error_answer(words.error()));
      return;
    }
    // Speech without recognised words is neither announced nor counted.
    if (words->empty())
      continue;
    ++count;
    // Must precede its words, since the reader adds each word to the latest utterance.
    reply(workers::utterance_line(static_cast<double>(segment.begin) / kSpeechRate,
                                  static_cast<double>(segment.end) / kSpeechRate));
    for (const auto& w : *words)
      reply(workers::word_line(w.start_s, w.end_s, w.confidence, w.text));
  }
  reply(workers::done_line(count));
}

}  // namespace

int main(int argc, char** argv) {
  if (auto answered = vantiro::answer_version_or_help(argc, argv, kHelp))
    return *answered;
  if (argc != 1) {
    std::cerr << "usage: vantiro-speech-worker (requests on stdin)\n";
    return 2;
  }
  auto channel = workers::WorkerChannel::open();
  if (!channel)
    return 1;
  while (auto line = channel->next_request()) {
    const auto request = workers::parse_transcribe_request(*line);
    if (!request) {
      // A malformed request costs only its own answer; the worker stays ready for the next.
      channel->answer(workers::error_answer(workers::kBadRequest));
      continue;
    }
    transcribe(*channel, *request);
  }
  return 0;
}

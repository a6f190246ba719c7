#pragma once
// The service's side of vantiro-speech-worker (lines in workers/worker_protocol.hpp): one
// worker process per track, ended when the track is done, killed when it passes the time
// limit. Any thread; blocking.
#include <chrono>
#include <filesystem>
#include <vector>

#include "talk/talk.hpp"
#include "vantiro/result.hpp"

namespace vantiro::service::talk {

struct WorkerTrackRequest {
  std::filesystem::path worker_program;
  std::filesystem::path recording;
  int track = 0;                         // among the audio tracks
  Side side = Side::kOthers;             // what its utterances are marked with
  std::filesystem::path meeting_model;   // ARPA file, or empty for the stock model
  std::chrono::seconds time_limit{900};  // from the start to the last line
};

// The utterances of that track, in order. A worker that crashes, answers nonsense or
// passes the time limit is an error naming the track ("microphone" or "system sound").
Result<std::vector<Utterance>> recognise_track_in_worker(const WorkerTrackRequest& request);

}  // namespace vantiro::service::talk

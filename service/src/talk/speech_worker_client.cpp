/*
 * Runs one worker process for one track and builds utterances from the lines it answers. An
 * utterance line opens an entry, word lines fill the latest one, and the next utterance line or
 * the done line closes it through finish. One deadline covers the whole exchange, from before the
 * start of the process. Callers get a general message naming the track, while the worker's own
 * details go to the log.
 */
#include "talk/speech_worker_client.hpp"

#include <string>

#include "util/log.hpp"
#include "util/worker_process.hpp"
#include "workers/worker_protocol.hpp"

namespace vantiro::service::talk {
namespace {

using Clock = std::chrono::steady_clock;

// Derives text and confidence from the words, so it must run once they are all in. Confidence is
// their mean: 0.9 and 0.5 give 0.7; without words it is 0, which avoids dividing by zero.
void finish(Utterance& u) {
  u.text.clear();
  double sum = 0;
  for (const auto& w : u.words) {
    u.text += (u.text.empty() ? "" : " ") + w.text;
    sum += w.confidence;
  }
  u.confidence = u.words.empty() ? 0 : sum / static_cast<double>(u.words.size());
}

}  // namespace

Result<std::vector<Utterance>> recognise_track_in_worker(const WorkerTrackRequest& request) {
  const std::string track_name = request.side == Side::kYou ? "microphone" : "system sound";
  const std::string failed = "Recognising the " + track_name + " track failed.";
  // The protocol separates fields with tabs and requests with line feeds.
  for (const auto& path : {request.recording.string(), request.meeting_model.string()})
    if (!workers::fits_in_field(path))
      return make_error("The data folder's path must not contain tabs or line breaks.");
  const auto deadline = Clock::now() + request.time_limit;
  auto child = WorkerProcess::spawn({request.worker_program.string()});
  if (!child) {
    log_line(LogPriority::kError, "speech worker did not start: " + child.error());
    return make_error("The speech recogniser is not available.");
  }
  auto sent = child->write_line(workers::format_transcribe_request(
      {request.recording.string(), request.track, request.meeting_model.string()}));
  if (!sent) {
    log_line(LogPriority::kWarning, "speech worker: " + sent.error());
    return make_error(failed);
  }
  std::vector<Utterance> utterances;
  while (true) {
    // Rounded up: the read then gives up no earlier than the deadline, so a worker that
    // went quiet is reported as too slow, not as failed.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    // Checked before each read, so a worker that keeps answering but never finishes is stopped
    // too.
    if (left.count() <= 0) {
      log_line(LogPriority::kWarning,
               "speech worker passed its time limit on the " + track_name + " track");
      child->kill();
      return make_error(failed + " It took too long.");
    }
    auto line = child->read_line(left);
    if (!line) {
      // Crashed, ended, or silent past the limit: the child goes with its WorkerProcess.
      log_line(LogPriority::kWarning,
               "speech worker failed on the " + track_name + " track: " + line.error());
      child->kill();
      // A failed read looks the same for a crash and for silence; the clock tells which message
      // fits.
      return make_error(Clock::now() >= deadline ? failed + " It took too long." : failed);
    }
    using Kind = workers::SpeechLine::Kind;
    const workers::SpeechLine parsed = workers::parse_speech_line(*line);
    if (parsed.kind == Kind::kUtterance) {
      // A new utterance means the previous one has all its words.
      if (!utterances.empty())
        finish(utterances.back());
      Utterance u;
      u.side = request.side;
      u.start_s = parsed.start_s;
      u.end_s = parsed.end_s;
      utterances.push_back(std::move(u));
    } else if (parsed.kind == Kind::kWord && !utterances.empty()) {
      // A word before any utterance has nowhere to go and ends in the last branch as nonsense.
      // Confidence is capped at 1, which keeps the mean within 1 as well.
      utterances.back().words.push_back(
          {parsed.text, parsed.start_s, parsed.end_s, std::min(1.0, parsed.confidence)});
    } else if (parsed.kind == Kind::kDone) {
      if (!utterances.empty())
        finish(utterances.back());
      // Utterances that were announced but got no words are dropped.
      std::erase_if(utterances, [](const Utterance& u) { return u.words.empty(); });
      return utterances;
    } else if (parsed.kind == Kind::kError) {
      log_line(LogPriority::kWarning,
               "speech worker on the " + track_name + " track: " + parsed.text);
      return make_error(failed);
    } else {
      log_line(LogPriority::kWarning,
               "speech worker answered nonsense on the " + track_name + " track");
      // After an unreadable line the rest of the answer cannot be relied on, so the worker is
      // stopped and the utterances so far are discarded.
      child->kill();
      return make_error(failed);
    }
  }
}

}  // namespace vantiro::service::talk

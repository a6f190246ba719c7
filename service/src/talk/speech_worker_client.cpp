#include "talk/speech_worker_client.hpp"

#include <cstdlib>
#include <string>

#include "util/log.hpp"
#include "util/worker_process.hpp"

namespace vantiro::service::talk {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> split_tabs(const std::string& line, size_t max_parts) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (parts.size() + 1 < max_parts) {
    size_t tab = line.find('\t', start);
    if (tab == std::string::npos)
      break;
    parts.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  parts.push_back(line.substr(start));
  return parts;
}

bool parse_number(const std::string& text, double& out) {
  if (text.empty())
    return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && out >= 0 && out < 1e7;
}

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
    if (path.find_first_of("\t\n") != std::string::npos)
      return make_error("The data folder's path must not contain tabs or line breaks.");
  const auto deadline = Clock::now() + request.time_limit;
  auto child = WorkerProcess::spawn({request.worker_program.string()});
  if (!child) {
    log_line("speech worker did not start: " + child.error());
    return make_error("The speech recogniser is not available.");
  }
  auto sent =
      child->write_line("transcribe\t" + request.recording.string() + "\t" +
                        std::to_string(request.track) + "\t" + request.meeting_model.string());
  if (!sent) {
    log_line("speech worker: " + sent.error());
    return make_error(failed);
  }
  std::vector<Utterance> utterances;
  while (true) {
    // Rounded up: the read then gives up no earlier than the deadline, so a worker that
    // went quiet is reported as too slow, not as failed.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      log_line("speech worker passed its time limit on the " + track_name + " track");
      child->kill();
      return make_error(failed + " It took too long.");
    }
    auto line = child->read_line(left);
    if (!line) {
      // Crashed, ended, or silent past the limit: the child goes with its WorkerProcess.
      log_line("speech worker failed on the " + track_name + " track: " + line.error());
      child->kill();
      return make_error(Clock::now() >= deadline ? failed + " It took too long." : failed);
    }
    auto parts = split_tabs(*line, 5);
    const std::string& kind = parts[0];
    double start_s = 0, end_s = 0, confidence = 0;
    if (kind == "utterance" && parts.size() == 3 && parse_number(parts[1], start_s) &&
        parse_number(parts[2], end_s)) {
      if (!utterances.empty())
        finish(utterances.back());
      Utterance u;
      u.side = request.side;
      u.start_s = start_s;
      u.end_s = end_s;
      utterances.push_back(std::move(u));
    } else if (kind == "word" && parts.size() == 5 && !utterances.empty() &&
               parse_number(parts[1], start_s) && parse_number(parts[2], end_s) &&
               parse_number(parts[3], confidence) && !parts[4].empty()) {
      utterances.back().words.push_back({parts[4], start_s, end_s, std::min(1.0, confidence)});
    } else if (kind == "done") {
      if (!utterances.empty())
        finish(utterances.back());
      std::erase_if(utterances, [](const Utterance& u) { return u.words.empty(); });
      return utterances;
    } else if (kind == "error" && parts.size() >= 2) {
      log_line("speech worker on the " + track_name + " track: " + parts[1]);
      return make_error(failed);
    } else {
      log_line("speech worker answered nonsense on the " + track_name + " track");
      child->kill();
      return make_error(failed);
    }
  }
}

}  // namespace vantiro::service::talk

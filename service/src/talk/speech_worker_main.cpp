// vantiro-speech-worker: recognises the speech of one audio track of a recording.
//
// Started by the service for each track to recognise, so that a crash or a hang in the
// decoder or the recogniser fails that step only. Protocol on stdin and the original
// stdout, one request per line, fields separated by tabs:
//   -> "transcribe\t<recording path>\t<audio track index>\t<ARPA model path or empty>\n"
//   <- "utterance\t<start s>\t<end s>\n"  for each stretch of speech that held words,
//      each followed by its words:
//   <- "word\t<start s>\t<end s>\t<confidence 0..1>\t<text>\n"
//   <- "done\t<utterance count>\n"  or  "error\t<reason>\n"  to end the answer.
// PocketSphinx writes diagnostics to stdout, so the protocol moves to a private
// descriptor and stdout is pointed at stderr. The worker ends when its stdin closes.
#include <sys/prctl.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "talk/audio_tracks.hpp"
#include "talk/sphinx_recogniser.hpp"
#include "talk/voice_activity.hpp"
#include "vantiro/unique_fd.hpp"

namespace {

using namespace vantiro::service::talk;

int g_reply_fd = -1;

void reply(const std::string& line) {
  std::string text = line + "\n";
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = vantiro::retry_eintr([&] { return ::write(g_reply_fd, data, left); });
    if (n <= 0)
      std::exit(1);
    data += n;
    left -= static_cast<size_t>(n);
  }
}

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t tab = line.find('\t', start);
    parts.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
    if (tab == std::string::npos)
      break;
    start = tab + 1;
  }
  return parts;
}

std::string seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", s);
  return buf;
}

void transcribe(const std::string& recording, int track, const std::string& arpa) {
  auto samples = decode_audio_track(recording, track);
  if (!samples) {
    reply("error\t" + samples.error());
    return;
  }
  auto segments = find_speech(*samples);
  if (segments.empty()) {
    reply("done\t0");
    return;
  }
  auto recogniser = SphinxRecogniser::create(debian_sphinx_model(), arpa);
  if (!recogniser) {
    reply("error\t" + recogniser.error());
    return;
  }
  for (const auto& word : recogniser->unspellable_words())
    std::cerr << "speech worker: no pronunciation for \"" << word << "\"\n";
  int count = 0;
  for (const auto& segment : segments) {
    std::span<const int16_t> speech(samples->data() + segment.begin, segment.end - segment.begin);
    auto words = recogniser->recognise(speech, static_cast<double>(segment.begin) / kSpeechRate);
    if (!words) {
      reply("error\t" + words.error());
      return;
    }
    if (words->empty())
      continue;
    ++count;
    reply("utterance\t" + seconds(static_cast<double>(segment.begin) / kSpeechRate) + "\t" +
          seconds(static_cast<double>(segment.end) / kSpeechRate));
    for (const auto& w : *words)
      reply("word\t" + seconds(w.start_s) + "\t" + seconds(w.end_s) + "\t" + seconds(w.confidence) +
            "\t" + w.text);
  }
  reply("done\t" + std::to_string(count));
}

}  // namespace

int main(int argc, char** argv) {
  (void)argv;
  if (argc != 1) {
    std::cerr << "usage: vantiro-speech-worker (requests on stdin)\n";
    return 2;
  }
  // A worker never outlives the service that started it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  g_reply_fd = ::dup(STDOUT_FILENO);
  if (g_reply_fd < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
    return 1;
  std::string line;
  while (std::getline(std::cin, line)) {
    auto parts = split_tabs(line);
    if (parts.size() != 4 || parts[0] != "transcribe" || parts[2].empty() ||
        parts[2].find_first_not_of("0123456789") != std::string::npos || parts[2].size() > 3) {
      reply("error\tbad request");
      continue;
    }
    transcribe(parts[1], std::stoi(parts[2]), parts[3]);
  }
  return 0;
}

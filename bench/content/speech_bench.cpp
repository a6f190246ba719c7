// vantiro-bench-speech: what the service hears in a synthetic meeting, made by speech.sh
// (meeting.txt) or by make-meeting.sh (a folder with the recording and its truth files).
// Prints word error rate per track, action-item recall, precision and owners right, and CPU
// seconds of recognition per recorded minute, each against a peer measured in the same run:
// the stock model alone (no meeting model) for accuracy and cost, and the action-item rules
// on the true sentences for the rules' own ceiling. The last line, "totals ...", holds the
// counts behind the figures, for summing over several meetings.
//   vantiro-bench-speech <recording> <meeting.txt> <timeline.tsv> <minutes> [--transcriber URL]
//   vantiro-bench-speech --meeting <folder> [--transcriber URL]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "talk/action_items.hpp"
#include "talk/language_model.hpp"
#include "talk/speech_worker_client.hpp"
#include "talk/spoken_text.hpp"
#include "talk/transcribe.hpp"
#include "util/files.hpp"
#include "vantiro/executable_dir.hpp"

namespace {

using namespace vantiro::service::talk;

struct Line {
  Side side;
  std::string kind;
  std::string text;
  double start_s = 0, end_s = 0;
  std::string owner;  // of an item: a participant, "You", "-" for nobody, empty when not told
};

struct Meeting {
  std::filesystem::path recording;
  double minutes = 0;
  Vocabulary vocabulary;
  std::vector<Line> lines;
};

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream in(s);
  std::string part;
  while (std::getline(in, part, sep))
    out.push_back(part);
  return out;
}

double cpu_seconds() {
  rusage self{}, children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return secs(self.ru_utime) + secs(self.ru_stime) + secs(children.ru_utime) +
         secs(children.ru_stime);
}

std::vector<std::string> normalised(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const auto& t : texts)
    for (auto& w : spoken_words(t))
      out.push_back(std::move(w));
  return out;
}

size_t word_errors(const std::vector<std::string>& ref, const std::vector<std::string>& hyp) {
  std::vector<size_t> row(hyp.size() + 1), next(hyp.size() + 1);
  for (size_t j = 0; j <= hyp.size(); ++j)
    row[j] = j;
  for (size_t i = 1; i <= ref.size(); ++i) {
    next[0] = i;
    for (size_t j = 1; j <= hyp.size(); ++j)
      next[j] =
          std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + (ref[i - 1] == hyp[j - 1] ? 0 : 1)});
    std::swap(row, next);
  }
  return row[hyp.size()];
}

double word_error_rate(const std::vector<std::string>& ref, const std::vector<std::string>& hyp) {
  return ref.empty() ? 0
                     : static_cast<double>(word_errors(ref, hyp)) / static_cast<double>(ref.size());
}

std::vector<std::string> track_words(const Transcript& t, Side side) {
  std::vector<std::string> texts;
  for (const auto& u : t.utterances)
    if (u.side == side)
      for (const auto& w : u.words)
        texts.push_back(w.text);
  return normalised(texts);
}

struct Score {
  double recall = 0, precision = 0, owners = 0;
  size_t expected = 0, hit = 0, found = 0, correct = 0;
  size_t owners_told = 0, owners_right = 0;  // of the items hit whose truth names an owner
};

// An item counts when it was said during a scripted item sentence of the same side; its
// owner is right when it names the one the script gives ("-": nobody, so no owner).
Score score_items(const std::vector<ActionItem>& items, const std::vector<Line>& lines) {
  Score s;
  std::vector<bool> matched(lines.size());
  for (const auto& item : items) {
    bool ok = false;
    for (size_t i = 0; i < lines.size(); ++i) {
      const auto& l = lines[i];
      if (l.kind == "item" && l.side == item.side && item.at_s >= l.start_s - 0.6 &&
          item.at_s <= l.end_s + 0.6) {
        ok = true;
        if (!matched[i]) {
          matched[i] = true;
          ++s.hit;
          if (!l.owner.empty()) {
            ++s.owners_told;
            s.owners_right += item.owner == (l.owner == "-" ? "" : l.owner) ? 1 : 0;
          }
        }
      }
    }
    s.correct += ok ? 1 : 0;
  }
  for (const auto& l : lines)
    s.expected += l.kind == "item" ? 1 : 0;
  s.found = items.size();
  s.recall = s.expected ? static_cast<double>(s.hit) / static_cast<double>(s.expected) : 1;
  s.precision =
      items.empty() ? 0 : static_cast<double>(s.correct) / static_cast<double>(items.size());
  s.owners = s.owners_told ? static_cast<double>(s.owners_right) / static_cast<double>(s.owners_told)
                           : 1;
  return s;
}

std::string trimmed(const std::string& s) {
  auto begin = s.find_first_not_of(" \t\r\n");
  return begin == std::string::npos ? "" : s.substr(begin, s.find_last_not_of(" \t\r\n") - begin + 1);
}

// speech.sh's meeting: meeting.txt for the script and the hints, a timeline for the times.
Meeting read_script(const char* recording, const char* script, const char* timeline_file,
                    const char* minutes) {
  Meeting m;
  m.recording = recording;
  m.minutes = std::stod(minutes);
  std::ifstream meeting(script);
  for (std::string row; std::getline(meeting, row);) {
    if (row.empty() || row[0] == '#')
      continue;
    auto f = split(row, '|');
    if (f.size() == 2) {
      auto& v = m.vocabulary;
      if (f[0] == "title")
        v.title = f[1];
      else if (f[0] == "agenda")
        v.agenda.push_back(f[1]);
      else if (f[0] == "focus")
        v.focus_areas.push_back(f[1]);
      else if (f[0] == "participant")
        v.participants.push_back(f[1]);
      else if (f[0] == "previous")
        v.previous_items.push_back(f[1]);
      else if (f[0] == "screen")
        v.screen_text.push_back(f[1]);
    } else if (f.size() == 4) {
      m.lines.push_back({f[0] == "you" ? Side::kYou : Side::kOthers, f[2], f[3]});
    }
  }
  std::ifstream timeline(timeline_file);
  size_t index = 0;
  for (std::string row; std::getline(timeline, row) && index < m.lines.size(); ++index) {
    auto f = split(row, '\t');
    m.lines[index].start_s = std::stod(f.at(0));
    m.lines[index].end_s = std::stod(f.at(1));
  }
  return m;
}

// make-meeting.sh's folder: speech.tsv for what was said, slides.tsv for what the screens
// showed (the text the service would read there), meeting.tsv for the participants.
Meeting read_folder(const std::filesystem::path& folder) {
  Meeting m;
  m.recording = folder / "meeting.mp4";
  if (!std::filesystem::exists(m.recording))
    m.recording = folder / "meeting.m4a";
  double end_s = 0;
  std::ifstream speech(folder / "speech.tsv");
  for (std::string row; std::getline(speech, row);) {
    auto f = split(row, '\t');
    if (f.size() < 6)
      continue;
    Line l{f[0] == "you" ? Side::kYou : Side::kOthers, f[3], f[5], std::stod(f[1]),
           std::stod(f[2]), f.size() > 6 ? f[6] : ""};
    m.lines.push_back(std::move(l));
  }
  // A call without pictures shows nothing: its slides are only the script's sections.
  const bool shown = std::filesystem::exists(folder / "meeting.mp4");
  std::ifstream slides(folder / "slides.tsv");
  for (std::string row; std::getline(slides, row);) {
    auto f = split(row, '\t');
    if (f.size() < 4)
      continue;
    end_s = std::max(end_s, std::stod(f[2]));
    if (!shown)
      continue;
    m.vocabulary.screen_text.push_back(f[3]);
    if (f.size() > 4)
      for (const auto& bullet : split(f[4], '|'))
        if (!trimmed(bullet).empty())
          m.vocabulary.screen_text.push_back(trimmed(bullet));
  }
  std::ifstream about(folder / "meeting.tsv");
  for (std::string row; std::getline(about, row);) {
    auto f = split(row, '\t');
    if (f.size() == 2 && f[0] == "people")
      for (const auto& name : split(f[1], ','))
        if (!trimmed(name).empty())
          m.vocabulary.participants.push_back(trimmed(name));
  }
  m.minutes = end_s / 60;
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  const bool folder = argc >= 3 && std::string(argv[1]) == "--meeting";
  if (!(folder ? (argc == 3 || argc == 5) : (argc == 5 || argc == 7))) {
    std::cerr << "usage: vantiro-bench-speech <recording> <meeting.txt> <timeline.tsv> <minutes> "
                 "[--transcriber URL]\n"
                 "       vantiro-bench-speech --meeting <folder> [--transcriber URL]\n";
    return 2;
  }
  Meeting meeting_in = folder ? read_folder(argv[2]) : read_script(argv[1], argv[2], argv[3], argv[4]);
  const std::filesystem::path recording = meeting_in.recording;
  const double minutes = meeting_in.minutes;
  const Vocabulary& vocabulary = meeting_in.vocabulary;
  const std::vector<Line>& lines = meeting_in.lines;
  const int transcriber_arg = folder ? 4 : 6;
  std::vector<std::string> ref_you, ref_others;
  for (const auto& l : lines)
    (l.side == Side::kYou ? ref_you : ref_others).push_back(l.text);

  auto scratch =
      vantiro::service::TempDir::create(std::filesystem::temp_directory_path(), "speech-bench-");
  if (!scratch) {
    std::cerr << "no scratch folder\n";
    return 1;
  }
  TranscribeOptions options;
  options.worker_program = vantiro::executable_dir() / "vantiro-speech-worker";
  options.work_folder = scratch->path();
  options.parallel_tracks = 2;
  if (argc == transcriber_arg + 1)
    options.transcriber_url = argv[transcriber_arg];

  // Peer: the stock model alone, one track after the other.
  double cpu0 = cpu_seconds();
  Transcript stock;
  for (int track = 0; track < 2; ++track) {
    auto utterances = recognise_track_in_worker({options.worker_program,
                                                 recording,
                                                 track,
                                                 track == 0 ? Side::kOthers : Side::kYou,
                                                 {},
                                                 std::chrono::seconds(600)});
    if (!utterances) {
      std::cerr << "stock recognition failed: " << utterances.error() << "\n";
      return 1;
    }
    for (auto& u : *utterances)
      stock.utterances.push_back(std::move(u));
  }
  double stock_cpu = cpu_seconds() - cpu0;

  double cpu1 = cpu_seconds();
  auto wall0 = std::chrono::steady_clock::now();
  auto heard = transcribe_recording(recording, vocabulary, options);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  double cpu = cpu_seconds() - cpu1;
  if (!heard) {
    std::cerr << "transcription failed: " << heard.error() << "\n";
    return 1;
  }

  Transcript truth;
  for (const auto& l : lines) {
    Utterance u;
    u.side = l.side;
    u.start_s = l.start_s;
    u.end_s = l.end_s;
    u.text = l.text;
    u.confidence = 1;
    for (const auto& w : spoken_words(l.text))
      u.words.push_back({w, l.start_s, l.end_s, 1});
    truth.utterances.push_back(std::move(u));
  }
  auto items = find_action_items(*heard, vocabulary.participants);
  auto stock_items = find_action_items(stock, vocabulary.participants);
  auto true_items = find_action_items(truth, vocabulary.participants);
  Score s = score_items(items, lines), ss = score_items(stock_items, lines),
        ts = score_items(true_items, lines);

  const char* name = options.transcriber_url.empty() ? "meeting model" : "transcriber";
  std::printf("speech: %.2f recorded minutes, both tracks\n", minutes);
  std::printf("%-34s %10s %10s\n", "", name, "peer");
  std::printf("%-34s %10.2f %10.2f   (peer: stock model)\n", "WER others (system sound)",
              word_error_rate(normalised(ref_others), track_words(*heard, Side::kOthers)),
              word_error_rate(normalised(ref_others), track_words(stock, Side::kOthers)));
  std::printf("%-34s %10.2f %10.2f   (peer: stock model)\n", "WER you (microphone)",
              word_error_rate(normalised(ref_you), track_words(*heard, Side::kYou)),
              word_error_rate(normalised(ref_you), track_words(stock, Side::kYou)));
  std::printf("%-34s %10.2f %10.2f   (peer: rules on the true text %.2f)\n", "action items recall",
              s.recall, ss.recall, ts.recall);
  std::printf("%-34s %10.2f %10.2f   (peer: rules on the true text %.2f)\n",
              "action items precision", s.precision, ss.precision, ts.precision);
  std::printf("%-34s %10.2f %10.2f   (peer: rules on the true text %.2f)\n",
              "action items owner right", s.owners, ss.owners, ts.owners);
  std::printf("%-34s %10.2f %10.2f   (ratio %.2f)\n", "recognition CPU s per minute", cpu / minutes,
              stock_cpu / minutes, cpu / std::max(1e-9, stock_cpu));
  std::printf("%-34s %10.2f\n", "recognition wall s per minute", wall / minutes);
  // VANTIRO_BENCH_SHOW=1 prints what was heard, for looking into a number.
  if (const char* show = std::getenv("VANTIRO_BENCH_SHOW"); show && *show == '1')
    for (const auto& u : heard->utterances)
      std::printf("  %s %6.1f s (%.2f): %s\n", u.side == Side::kYou ? "you   " : "others",
                  u.start_s, u.confidence, u.text.c_str());
  for (const auto& item : items)
    std::printf("  item %6.1f s: %s\n", item.at_s, action_item_line(item).c_str());
  // Counts: minutes; reference words and errors (you, others); items expected, hit, found,
  // correct, owners told, owners right; then the stock model's and the true text's items
  // (hit, found, correct); CPU s of the meeting model and of the stock model.
  const auto ref_you_words = normalised(ref_you), ref_others_words = normalised(ref_others);
  std::printf(
      "totals\t%.4f\t%zu\t%zu\t%zu\t%zu\t%zu\t%zu\t%zu\t%zu\t%zu\t%zu\t%zu\t%zu\t%zu\t%zu\t%zu\t%zu\t%"
      ".3f\t%.3f\n",
      minutes, ref_you_words.size(), word_errors(ref_you_words, track_words(*heard, Side::kYou)),
      ref_others_words.size(), word_errors(ref_others_words, track_words(*heard, Side::kOthers)),
      s.expected, s.hit, s.found, s.correct, s.owners_told, s.owners_right, ss.hit, ss.found,
      ss.correct, ts.hit, ts.found, ts.correct, cpu, stock_cpu);
  return 0;
}

// vantiro-bench-talk: what the decks of the content benchmark took from what was said.
//   vantiro-bench-talk WORK_FOLDER
// The folder is bench/content/run.sh's: halves.tsv (meeting, half) and one folder per
// meeting with meeting.mp4 (or .m4a), the truth of make-meeting.sh (slides.tsv,
// speech.tsv, meeting.tsv) and slides.txt (the runs of the deck the service made). Per
// half it prints:
//   - lines of the deck's talk slides (key points, action items, talk topics) neither
//     said nor shown: a line must be, word for word in order, part of one true sentence or
//     of one line of a screen (words may be left out, none changed);
//   - action items: truth items found on the "Action Items" slide (recall), lines of that
//     slide that are truth items (precision), and owners right among those found.
// VANTIRO_BENCH_FEATURES=FILE also hears each recording again through the deck's entry
// point (transcribe_recording, the true screen text and participants as its vocabulary)
// and appends rows to choose what is sure enough to show: "sentence" rows, one per
// utterance (its signals and whether it was heard right), and "item" rows, one per action
// item the rules find in what was heard (the signals of the words its line repeats, of the
// whole sentence, and whether the line's words were said, the sentence was an item and the
// owner is right).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "talk/action_items.hpp"
#include "talk/confidence.hpp"
#include "talk/language_model.hpp"
#include "talk/spoken_text.hpp"
#include "talk/text_tools.hpp"
#include "talk/transcribe.hpp"
#include "util/files.hpp"
#include "vantiro/executable_dir.hpp"

namespace {

using namespace vantiro::service::talk;
namespace fs = std::filesystem;
using Words = std::vector<std::string>;

constexpr char kEmDash[] = " \xE2\x80\x94 ";

struct Said {
  Side side = Side::kOthers;
  double start_s = 0, end_s = 0;
  std::string kind, text;
  std::string owner;  // items: as the description gave it ("Maria Lopez", "You", "-")
};

struct Shown {
  std::string title;
  std::vector<std::string> bullets;
};

struct DeckSlideRuns {
  bool picture = false;
  std::string title;
  std::vector<std::string> lines;
};

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::stringstream in(s);
  std::string part;
  while (std::getline(in, part, sep))
    out.push_back(part);
  return out;
}

std::vector<std::string> split_on(const std::string& s, const std::string& sep) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t at = s.find(sep, start);
    out.push_back(s.substr(start, at == std::string::npos ? at : at - start));
    if (at == std::string::npos)
      return out;
    start = at + sep.size();
  }
}

std::vector<Said> read_speech(const fs::path& file) {
  std::vector<Said> out;
  std::ifstream in(file);
  for (std::string row; std::getline(in, row);) {
    auto f = split(row, '\t');
    if (f.size() < 6)
      continue;
    out.push_back({f[0] == "you" ? Side::kYou : Side::kOthers, std::stod(f[1]), std::stod(f[2]),
                   f[3], f[5], f.size() > 6 ? f[6] : ""});
  }
  return out;
}

std::vector<Shown> read_screens(const fs::path& file) {
  std::vector<Shown> out;
  std::ifstream in(file);
  for (std::string row; std::getline(in, row);) {
    auto f = split(row, '\t');
    if (f.size() < 4)
      continue;
    Shown s{f[3], {}};
    if (f.size() > 4 && !f[4].empty())
      s.bullets = split_on(f[4], " | ");
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<DeckSlideRuns> read_deck(const fs::path& file) {
  std::vector<DeckSlideRuns> out;
  std::ifstream in(file);
  for (std::string row; std::getline(in, row);) {
    auto f = split(row, '\t');
    if (f.size() < 2)
      continue;
    DeckSlideRuns s;
    s.picture = f[1] != "0";
    if (f.size() > 2)
      s.title = f[2];
    s.lines.assign(f.begin() + std::min<ptrdiff_t>(3, static_cast<ptrdiff_t>(f.size())), f.end());
    out.push_back(std::move(s));
  }
  return out;
}

// Words of `part` appear in `whole` in the same order (some of `whole` may be skipped).
bool subsequence(const Words& part, const Words& whole) {
  size_t j = 0;
  for (const auto& w : whole)
    if (j < part.size() && part[j] == w)
      ++j;
  return j == part.size();
}

// `part` is one unbroken stretch of `whole`.
bool substring(const Words& part, const Words& whole) {
  if (part.empty())
    return true;
  return std::search(whole.begin(), whole.end(), part.begin(), part.end()) != whole.end();
}

// The first word of an owner, folded as the deck's words are: "Zoë Müller" -> "zoe".
std::string owner_key(const std::string& owner) {
  auto words = words_of(owner);
  return words.empty() ? "" : words.front();
}

std::string truth_owner(const Said& s) {
  if (!s.owner.empty())
    return s.owner == "-" ? "" : owner_key(s.owner);
  Words w = split(s.text, ' ');
  auto lower = [](std::string x) {
    for (auto& c : x)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    x.erase(std::remove_if(x.begin(), x.end(), [](char c) { return c == ',' || c == '.'; }),
            x.end());
    return x;
  };
  size_t i = 0;
  if (w.size() > 3 && lower(w[0]) == "action" && lower(w[1]) == "item" && lower(w[2]) == "for")
    return lower(w[3]);
  if (w.size() > 2 && lower(w[0]) == "let's" && lower(w[1]) == "have")
    return lower(w[2]);
  if (w.size() > 1 && (lower(w[0]) == "can" || lower(w[0]) == "could") && lower(w[1]) == "you")
    return s.side == Side::kOthers ? "you" : "";
  if (!w.empty() && (lower(w[0]) == "i'll" || lower(w[0]) == "i"))
    return s.side == Side::kYou ? "you" : "";
  if (w.size() > 1 && std::isupper(static_cast<unsigned char>(w[i][0])) &&
      (lower(w[1]) == "will" || lower(w[1]) == "needs" || lower(w[1]) == "is"))
    return lower(w[0]) == "we" || lower(w[0]) == "the" ? "" : lower(w[0]);
  return "";
}

bool due_word(const std::string& w) {
  static const std::set<std::string> kDue = {"by",   "before",   "until",   "next",
                                             "this", "tomorrow", "tonight", "the"};
  return kDue.count(w) > 0;
}

struct Totals {
  size_t talk_lines = 0, misheard = 0;
  size_t items = 0, items_found = 0, item_lines = 0, item_lines_right = 0, owners_right = 0;
};

void score_meeting(const fs::path& dir, const fs::path& worker, Totals& t, std::FILE* features) {
  auto said = read_speech(dir / "speech.tsv");
  auto shown = read_screens(dir / "slides.tsv");
  auto deck = read_deck(dir / "slides.txt");
  fs::path recording = dir / "meeting.mp4";
  if (!fs::exists(recording))
    recording = dir / "meeting.m4a";
  const bool sound_only = recording.extension() == ".m4a";
  const std::string name = dir.filename().string();

  Vocabulary vocabulary;
  {
    std::ifstream in(dir / "meeting.tsv");
    for (std::string row; std::getline(in, row);)
      if (row.rfind("people\t", 0) == 0)
        for (auto& p : split(row.substr(7), ','))
          if (auto w = words_of(p); !w.empty())
            vocabulary.participants.push_back(p.substr(p.find_first_not_of(' ')));
  }
  if (!sound_only)
    for (const auto& s : shown) {
      vocabulary.screen_text.push_back(s.title);
      vocabulary.screen_text.insert(vocabulary.screen_text.end(), s.bullets.begin(),
                                    s.bullets.end());
    }
  if (features != nullptr) {
    auto scratch = vantiro::service::TempDir::create(fs::temp_directory_path(), "talk-bench-");
    TranscribeOptions options;
    options.worker_program = worker;
    options.work_folder = scratch->path();
    options.parallel_tracks = 2;
    auto heard = transcribe_recording(recording, vocabulary, options);
    if (!heard) {
      std::cerr << name << ": transcription failed: " << heard.error() << "\n";
      std::exit(1);
    }

    // Each utterance's signals and whether it was heard right (all its words, in order, an
    // unbroken part of the sentence said then on that side).
    {
      MeetingWords known = meeting_words(vocabulary);
      for (const auto& u : heard->utterances) {
        Words hyp = spoken_words(u.text);
        bool right = false;
        for (const auto& s : said)
          if (s.side == u.side && u.end_s > s.start_s - 0.5 && u.start_s < s.end_s + 0.5)
            right = right || substring(hyp, spoken_words(s.text));
        TrustSignals sig = trust_signals(u, known);
        std::fprintf(features, "sentence\t%s\t%d\t%zu\t%.3f\t%.3f\t%.3f\t%.3f\t%d\t%s\n",
                     name.c_str(), right ? 1 : 0, hyp.size(), sig.mean_confidence,
                     sig.least_confidence, sig.unsure_share, sig.known_share,
                     sure_enough_to_show(u, known) ? 1 : 0, u.text.c_str());
      }
      for (const auto& item : find_action_items(*heard, vocabulary.participants)) {
        const Utterance* u = nullptr;
        for (const auto& h : heard->utterances)
          if (h.start_s == item.at_s && h.side == item.side)
            u = &h;
        if (u == nullptr)
          continue;
        // The sentence said then on that side that holds the line's words, if any.
        Words line = spoken_words(item.text), due = spoken_words(item.due);
        const Said* source = nullptr;
        const Said* near = nullptr;
        for (const auto& s : said) {
          if (s.side != u->side || u->end_s <= s.start_s - 0.5 || u->start_s >= s.end_s + 0.5)
            continue;
          near = near != nullptr ? near : &s;
          Words truth = spoken_words(s.text);
          if (subsequence(line, truth) && subsequence(due, truth))
            source = &s;
        }
        const Said* sentence = source != nullptr ? source : near;
        bool is_item = sentence != nullptr && sentence->kind == "item";
        bool owner_right = is_item && owner_key(item.owner) == truth_owner(*sentence);
        TrustSignals shown_sig = trust_signals(*u, item.shown_words, known);
        TrustSignals whole = trust_signals(*u, known);
        std::fprintf(features, "item\t%s\t%d\t%d\t%d\t%zu\t%.3f\t%.3f\t%.3f\t%.3f\t%.3f\t%s\n",
                     name.c_str(), source != nullptr ? 1 : 0, is_item ? 1 : 0, owner_right ? 1 : 0,
                     item.shown_words.size(), shown_sig.mean_confidence, shown_sig.least_confidence,
                     shown_sig.unsure_share, whole.mean_confidence, whole.least_confidence,
                     action_item_line(item).c_str());
      }
    }
  }

  // The talk slides' lines: said or shown.
  std::vector<Words> sources;
  for (const auto& s : said)
    sources.push_back(spoken_words(s.text));
  if (!sound_only)
    for (const auto& s : shown) {
      sources.push_back(spoken_words(s.title));
      for (const auto& b : s.bullets)
        sources.push_back(spoken_words(b));
    }
  auto said_or_shown = [&](const Words& line) {
    return std::any_of(sources.begin(), sources.end(),
                       [&](const Words& s) { return subsequence(line, s); });
  };
  static const std::set<std::string> kFixed = {"Recording", "Agenda", "Focus areas",
                                               "Previous Action Items Update", "Notes"};
  std::vector<const Said*> truth_items;
  for (const auto& s : said)
    if (s.kind == "item")
      truth_items.push_back(&s);
  t.items += truth_items.size();
  std::vector<bool> item_found(truth_items.size());
  for (size_t n = 1; n < deck.size(); ++n) {  // the cover is the hints' and the date's
    const auto& slide = deck[n];
    if (slide.picture || kFixed.count(slide.title))
      continue;
    const bool actions = slide.title == "Action Items";
    for (const auto& line : slide.lines) {
      ++t.talk_lines;
      auto parts = split_on(line, kEmDash);
      Words text = spoken_words(parts[0]);
      Words due;
      std::string owner;
      if (parts.size() > 1) {
        auto extra = split_on(parts[1], ", ");
        for (const auto& e : extra) {
          Words ew = spoken_words(e);
          if (!ew.empty() && due_word(ew.front()))
            due = ew;
          else
            owner = owner_key(e);
        }
      }
      bool ok = said_or_shown(text) && (due.empty() || said_or_shown(due));
      if (!ok) {
        ++t.misheard;
        std::printf("  %s: not said or shown: \"%s\"\n", name.c_str(), line.c_str());
      }
      if (!actions)
        continue;
      ++t.item_lines;
      // The truth item this line is: most of the line's content words in its sentence.
      auto line_stems = content_stems(parts[0]);
      std::set<std::string> mine(line_stems.begin(), line_stems.end());
      double best = 0;
      size_t best_i = truth_items.size();
      for (size_t i = 0; i < truth_items.size(); ++i) {
        auto st = content_stems(truth_items[i]->text);
        std::set<std::string> theirs(st.begin(), st.end());
        size_t both = 0;
        for (const auto& s : mine)
          both += theirs.count(s);
        double share = mine.empty() ? 0 : static_cast<double>(both) / mine.size();
        if (share > best) {
          best = share;
          best_i = i;
        }
      }
      if (best < 0.5 || best_i == truth_items.size()) {
        std::printf("  %s: not an item: \"%s\"\n", name.c_str(), line.c_str());
        continue;
      }
      ++t.item_lines_right;
      if (!item_found[best_i]) {
        item_found[best_i] = true;
        ++t.items_found;
        std::string want = truth_owner(*truth_items[best_i]);
        if (owner == want)
          ++t.owners_right;
        else
          std::printf("  %s: owner \"%s\" for \"%s\" (truth \"%s\")\n", name.c_str(), owner.c_str(),
                      line.c_str(), want.c_str());
      }
    }
  }
  for (size_t i = 0; i < truth_items.size(); ++i)
    if (!item_found[i])
      std::printf("  %s: item missed: \"%s\"\n", name.c_str(), truth_items[i]->text.c_str());
}

std::string ratio(size_t a, size_t b) {
  if (b == 0)
    return "-";
  char out[32];
  std::snprintf(out, sizeof out, "%.3f", static_cast<double>(a) / static_cast<double>(b));
  return out;
}

std::string of(size_t a, size_t b) {
  return std::to_string(a) + "/" + std::to_string(b);
}

void row(const std::string& label, const std::string& tuning, const std::string& held_out,
         const char* goal) {
  std::printf("%-46s %12s %12s %10s\n", label.c_str(), tuning.c_str(), held_out.c_str(), goal);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: vantiro-bench-talk WORK_FOLDER\n";
    return 2;
  }
  const fs::path work = argv[1];
  const fs::path worker = vantiro::executable_dir() / "vantiro-speech-worker";
  std::FILE* features = nullptr;
  if (const char* file = std::getenv("VANTIRO_BENCH_FEATURES"); file && *file)
    features = std::fopen(file, "a");
  Totals tuning, held_out;
  std::ifstream halves(work / "halves.tsv");
  for (std::string line; std::getline(halves, line);) {
    auto f = split(line, '\t');
    if (f.size() == 2)
      // Signals are gathered on the tuning half only: the held-out half is never tuned on.
      score_meeting(work / f[0], worker, f[1] == "tuning" ? tuning : held_out,
                    f[1] == "tuning" ? features : nullptr);
  }
  if (features != nullptr)
    std::fclose(features);
  const Totals& a = tuning;
  const Totals& b = held_out;
  row("talk lines neither said nor shown (of lines)", of(a.misheard, a.talk_lines),
      of(b.misheard, b.talk_lines), "0");
  row("deck action items recall", ratio(a.items_found, a.items), ratio(b.items_found, b.items),
      ">= 0.8");
  row("deck action items precision", ratio(a.item_lines_right, a.item_lines),
      ratio(b.item_lines_right, b.item_lines), ">= 0.95");
  row("deck action items owner right (of found)", ratio(a.owners_right, a.items_found),
      ratio(b.owners_right, b.items_found), ">= 0.8");
  row("  (items / found / lines)", of(a.items_found, a.items) + "/" + std::to_string(a.item_lines),
      of(b.items_found, b.items) + "/" + std::to_string(b.item_lines), "");
  return 0;
}

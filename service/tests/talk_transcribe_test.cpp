// Recognition in vantiro-speech-worker: the protocol, a worker that crashes, hangs or
// talks nonsense, and one real recognition of synthetic speech on both tracks.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdlib>
#include <fstream>
#include <set>

#include "talk/speech_worker_client.hpp"
#include "talk/spoken_text.hpp"
#include "talk/transcribe.hpp"
#include "util/files.hpp"

namespace {

using namespace vantiro::service::talk;
namespace fs = std::filesystem;

class SpeechWorker : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = vantiro::service::TempDir::create(fs::temp_directory_path(), "speech-test-");
    ASSERT_TRUE(dir);
    dir_.emplace(std::move(*dir));
  }
  // A stand-in worker: a shell script that reads one request, keeps it, then does `body`.
  fs::path fake_worker(const std::string& body) {
    fs::path script = dir_->path() / ("worker-" + std::to_string(++count_) + ".sh");
    std::ofstream(script) << "#!/bin/sh\nIFS= read -r line\nprintf '%s\\n' \"$line\" > '"
                          << (dir_->path() / "request").string() << "'\n"
                          << body << "\n";
    ::chmod(script.c_str(), 0700);
    return script;
  }
  WorkerTrackRequest request(const fs::path& worker) {
    return {worker,     dir_->path() / "meeting.mp4",  1,
            Side::kYou, dir_->path() / "meeting.arpa", std::chrono::seconds(1)};
  }
  std::optional<vantiro::service::TempDir> dir_;
  int count_ = 0;
};

TEST_F(SpeechWorker, AnswersBecomeUtterancesOfTheRequestedSide) {
  auto worker = fake_worker(
      "printf 'utterance\\t1.00\\t2.00\\nword\\t1.10\\t1.40\\t0.90\\thello\\n"
      "word\\t1.50\\t1.90\\t0.50\\tworld\\nutterance\\t3.00\\t4.00\\n"
      "utterance\\t5.00\\t6.00\\nword\\t5.10\\t5.40\\t1.00\\tbye\\ndone\\t3\\n'\nsleep 5");
  auto heard = recognise_track_in_worker(request(worker));
  ASSERT_TRUE(heard) << heard.error();
  std::ifstream sent(dir_->path() / "request");
  std::string line;
  std::getline(sent, line);
  EXPECT_EQ(line, "transcribe\t" + (dir_->path() / "meeting.mp4").string() + "\t1\t" +
                      (dir_->path() / "meeting.arpa").string());
  ASSERT_EQ(heard->size(), 2u) << "an utterance without words is dropped";
  const Utterance& first = (*heard)[0];
  EXPECT_EQ(first.side, Side::kYou);
  EXPECT_DOUBLE_EQ(first.start_s, 1.0);
  EXPECT_DOUBLE_EQ(first.end_s, 2.0);
  EXPECT_EQ(first.text, "hello world");
  EXPECT_DOUBLE_EQ(first.confidence, 0.7);
  ASSERT_EQ(first.words.size(), 2u);
  EXPECT_DOUBLE_EQ(first.words[1].start_s, 1.5);
  EXPECT_EQ((*heard)[1].text, "bye");
}

TEST_F(SpeechWorker, ACrashHangOrNonsenseFailsThatTrackOnly) {
  struct Case {
    const char* name;
    const char* body;
    const char* error_part;
  };
  const Case cases[] = {
      {"crash", "printf 'utterance\\t1\\t2\\n'\nkill -SEGV $$", "microphone track failed"},
      {"hang", "sleep 30", "took too long"},
      {"slow words", "while true; do printf 'utterance\\t1\\t2\\n'; sleep 0.2; done",
       "took too long"},
      {"nonsense", "echo 'hello there'\nsleep 5", "microphone track failed"},
      {"bad number", "printf 'utterance\\tone\\t2\\n'\nsleep 5", "microphone track failed"},
      {"error", "printf 'error\\tthe recording could not be opened\\n'\nsleep 5",
       "microphone track failed"},
      {"exit", "exit 0", "microphone track failed"},
  };
  for (const auto& c : cases) {
    auto heard = recognise_track_in_worker(request(fake_worker(c.body)));
    ASSERT_FALSE(heard) << c.name;
    EXPECT_NE(heard.error().find(c.error_part), std::string::npos)
        << c.name << ": " << heard.error();
  }
  auto missing = recognise_track_in_worker(request(dir_->path() / "no-such-worker"));
  EXPECT_FALSE(missing);
  auto tab = request(fake_worker("sleep 5"));
  tab.recording = dir_->path() / "a\tb.mp4";
  EXPECT_FALSE(recognise_track_in_worker(tab));
}

#ifdef VANTIRO_SPEECH_WORKER
// Two short sentences by espeak-ng: "Others" on the system sound, "You" on the microphone
// four seconds later.
TEST_F(SpeechWorker, RealRecognitionHearsMostKnownWordsOnBothSides) {
  const std::string others_text =
      "Revenue grew twelve percent in the third quarter, mostly from enterprise customers.";
  const std::string you_text = "The mobile release slipped because of the payment integration.";
  fs::path d = dir_->path();
  std::string cmd = "espeak-ng -v en-us -s 150 -w '" + (d / "o.wav").string() + "' '" +
                    others_text + "' && espeak-ng -v en-us -s 150 -w '" + (d / "y.wav").string() +
                    "' '" + you_text + "'" +
                    " && ffmpeg -loglevel error -y -f lavfi -i color=c=white:s=160x90:r=5:d=9"
                    " -i '" +
                    (d / "o.wav").string() + "' -i '" + (d / "y.wav").string() +
                    "' -filter_complex "
                    "'[1:a]apad=whole_dur=9[o];[2:a]adelay=delays=4000:all=1,apad=whole_dur=9[y]'"
                    " -map 0:v -map '[o]' -map '[y]' -c:v libx264 -c:a aac -ac 2 -ar 48000 -t 9 '" +
                    (d / "meeting.mp4").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);

  Vocabulary words;
  words.title = "Quarterly review";
  words.participants = {"Maria Lopez"};
  words.screen_text = {"Revenue up 12% in Q3", "Enterprise customers", "Mobile release",
                       "Payment integration"};
  TranscribeOptions options;
  options.worker_program = VANTIRO_SPEECH_WORKER;
  options.work_folder = d;
  options.time_limit = std::chrono::seconds(120);
  options.parallel_tracks = 2;
  auto heard = transcribe_recording(d / "meeting.mp4", words, options);
  ASSERT_TRUE(heard) << heard.error();

  auto share_heard = [&](Side side, const std::string& truth, double from_s) {
    std::set<std::string> said;
    for (const auto& u : heard->utterances)
      if (u.side == side)
        for (const auto& w : u.words) {
          said.insert(w.text);
          EXPECT_GE(w.start_s, from_s - 0.5) << w.text;
          EXPECT_GE(w.confidence, 0.0);
          EXPECT_LE(w.confidence, 1.0);
        }
    auto truth_words = spoken_words(truth);
    size_t found = 0;
    for (const auto& w : truth_words)
      found += said.count(w);
    return static_cast<double>(found) / static_cast<double>(truth_words.size());
  };
  EXPECT_GE(share_heard(Side::kOthers, others_text, 0), 0.5);
  EXPECT_GE(share_heard(Side::kYou, you_text, 4), 0.5);
  for (size_t i = 1; i < heard->utterances.size(); ++i)
    EXPECT_LE(heard->utterances[i - 1].start_s, heard->utterances[i].start_s);
  // No file left behind in the work folder but the recording and the clips.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(d))
    ++entries;
  EXPECT_EQ(entries, 3u);
}
#endif

}  // namespace

// Audio tracks decoded to 16 kHz mono in the recorder's order, and speech found by voice
// activity on each track's own level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "talk/audio_tracks.hpp"
#include "talk/voice_activity.hpp"
#include "util/files.hpp"

namespace {

using namespace vantiro::service::talk;
namespace fs = std::filesystem;

// Appends `seconds` of a tone (speech stand-in) or of noise at `level` (0..1).
void add(std::vector<int16_t>& out, double seconds, double level, bool tone, std::mt19937& rng) {
  std::normal_distribution<double> noise(0, 1);
  size_t n = static_cast<size_t>(seconds * kSpeechRate);
  for (size_t i = 0; i < n; ++i) {
    double t = static_cast<double>(out.size()) / kSpeechRate;
    double v = tone ? std::sin(2 * M_PI * 220 * t) * (0.6 + 0.4 * std::sin(2 * M_PI * 3 * t))
                    : noise(rng) * 0.3;
    out.push_back(static_cast<int16_t>(std::clamp(v * level * 32767, -32767.0, 32767.0)));
  }
}

double seconds(size_t samples) {
  return static_cast<double>(samples) / kSpeechRate;
}

TEST(VoiceActivity, SpeechFoundOverEachTracksOwnNoiseFloor) {
  // The same talk over a quiet floor (system sound) and a loud one (microphone, ~26 dB
  // higher): one fixed threshold would fit only one of them.
  for (double floor : {0.001, 0.02}) {
    std::mt19937 rng(7);
    std::vector<int16_t> track;
    add(track, 2.0, floor, false, rng);
    add(track, 1.5, 0.5, true, rng);     // speech 2.0 .. 3.5
    add(track, 0.3, floor, false, rng);  // a short pause stays inside
    add(track, 1.0, 0.5, true, rng);     // .. 4.8
    add(track, 3.0, floor, false, rng);
    add(track, 0.1, 0.5, true, rng);  // a click: too short for speech
    add(track, 2.0, floor, false, rng);
    add(track, 1.0, 0.3, true, rng);  // speech 9.9 .. 10.9
    add(track, 1.0, floor, false, rng);
    auto found = find_speech(track);
    ASSERT_EQ(found.size(), 2u) << "floor " << floor;
    EXPECT_NEAR(seconds(found[0].begin), 2.0 - 0.15, 0.05);
    EXPECT_NEAR(seconds(found[0].end), 4.8 + 0.15, 0.05);
    EXPECT_NEAR(seconds(found[1].begin), 9.9 - 0.15, 0.05);
    EXPECT_NEAR(seconds(found[1].end), 10.9 + 0.15, 0.05);
  }
}

TEST(VoiceActivity, LongSpeechIsCutAndSilenceGivesNothing) {
  std::mt19937 rng(3);
  std::vector<int16_t> track;
  add(track, 1.0, 0.001, false, rng);
  add(track, 50.0, 0.5, true, rng);
  add(track, 1.0, 0.001, false, rng);
  auto found = find_speech(track, {.max_segment_s = 20});
  ASSERT_GE(found.size(), 3u);
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_LE(seconds(found[i].end - found[i].begin), 20.01);
    if (i > 0) {
      EXPECT_EQ(found[i].begin, found[i - 1].end) << "pieces join without a gap";
    }
  }
  std::vector<int16_t> silent(kSpeechRate * 5, 0);
  EXPECT_TRUE(find_speech(silent).empty());
  EXPECT_TRUE(find_speech({}).empty());
}

TEST(AudioTracks, DecodedTo16kMonoInTheFilesOrder) {
  auto dir = vantiro::service::TempDir::create(fs::temp_directory_path(), "audio-test-");
  ASSERT_TRUE(dir);
  fs::path file = dir->path() / "two tracks.mp4";
  // System sound: 2 s of 440 Hz; microphone: silent for 1 s, then 1 s of 880 Hz, placed
  // by its time stamps as the recorder places a late track.
  std::string cmd =
      "ffmpeg -loglevel error -y -f lavfi -i color=c=black:s=160x90:r=5:d=2 "
      "-f lavfi -i sine=f=440:r=48000:d=2 -itsoffset 1 -f lavfi -i sine=f=880:r=48000:d=1 "
      "-map 0:v -map 1:a -map 2:a -c:v libx264 -c:a aac -ac 2 -ar 48000 '" +
      file.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  auto count = count_audio_tracks(file);
  ASSERT_TRUE(count) << count.error();
  EXPECT_EQ(*count, 2);
  auto system_sound = decode_audio_track(file, 0);
  auto microphone = decode_audio_track(file, 1);
  ASSERT_TRUE(system_sound) << system_sound.error();
  ASSERT_TRUE(microphone) << microphone.error();
  EXPECT_NEAR(seconds(system_sound->size()), 2.0, 0.1);
  EXPECT_NEAR(seconds(microphone->size()), 2.0, 0.1);
  auto heard = find_speech(*microphone);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_NEAR(seconds(heard[0].begin), 1.0 - 0.15, 0.1) << "the late track keeps its place";
  EXPECT_FALSE(decode_audio_track(file, 2));
  EXPECT_FALSE(decode_audio_track(dir->path() / "missing.mp4", 0));
  fs::path text = dir->path() / "not media.mp4";
  ASSERT_TRUE(vantiro::service::write_file_atomic(text, "hello"));
  EXPECT_FALSE(count_audio_tracks(text));
}

}  // namespace

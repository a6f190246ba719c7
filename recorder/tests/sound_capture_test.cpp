// Recording from the sound server for real (the private PulseAudio of scripts/test-env.sh):
// how the blocks are stamped when the reader falls behind.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "audio_timeline.hpp"
#include "pulse/pulse_capture.hpp"

namespace vantiro::recorder::linux_platform {
namespace {

using namespace std::chrono_literals;

struct Block {
  MediaTime time = 0;
  std::uint32_t frames = 0;
};

// A reader that is 200 ms late once finds several blocks waiting at its next wake-up.
// They follow each other on the time line: no silence goes in, no sound is cut.
TEST(SoundCapture, BlocksReadLateFollowEachOtherOnTheTimeLine) {
  if (std::getenv("VANTIRO_TEST_ENV") == nullptr)
    GTEST_SKIP() << "needs the sound server of scripts/test-env.sh";
  auto capture = PulseCapture::connect("vantiro-recorder test");
  ASSERT_TRUE(capture) << capture.error();

  constexpr std::size_t kBlocks = 80;
  constexpr std::size_t kLateAt = 20;
  std::mutex mutex;
  std::condition_variable done;
  std::vector<Block> blocks;
  const AudioFormat format{48000, 2, false};
  const Status started = (*capture)->start(
      "@DEFAULT_MONITOR@", format, 1024,
      [&](const float*, std::uint32_t frames, MediaTime time) {
        std::size_t count = 0;
        {
          std::lock_guard lock(mutex);
          blocks.push_back(Block{time, frames});
          count = blocks.size();
        }
        if (count == kLateAt)
          std::this_thread::sleep_for(200ms);  // the reader is busy elsewhere
        if (count >= kBlocks)
          done.notify_one();
      },
      [](const std::string&) {});
  ASSERT_TRUE(started) << started.error();
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(done.wait_for(lock, 20s, [&] { return blocks.size() >= kBlocks; }));
  }
  (*capture)->stop();

  // Placed as the writer places them, from the block after the first few (the server's
  // first blocks come in a burst of their own).
  AudioTimeline timeline(48000, 80'000'000);
  std::int64_t silence = 0;
  std::int64_t cut = 0;
  for (std::size_t i = 5; i < kBlocks; ++i) {
    const AudioPlacement placed = timeline.place(blocks[i].time - blocks[5].time, blocks[i].frames);
    silence += placed.silence_frames;
    cut += placed.skip_frames;
  }
  EXPECT_EQ(silence, 0);
  EXPECT_EQ(cut, 0);
}

}  // namespace
}  // namespace vantiro::recorder::linux_platform

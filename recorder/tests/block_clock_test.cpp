// Stamping the blocks of a sound stream from their arrival times.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "block_clock.hpp"

namespace vantiro::recorder {
namespace {

constexpr MediaTime kMs = 1'000'000;
constexpr std::uint32_t kFrames = 1024;
constexpr MediaTime kBlock = kFrames * kNanosPerSecond / 48000;  // 21.33 ms

// Where block `i` of a steady stream begins, without rounding adding up.
MediaTime block_start(int i) {
  return static_cast<MediaTime>(i) * kFrames * kNanosPerSecond / 48000;
}

// Blocks whose first frames were captured at `captured(i)` and read at `arrived(i)`.
std::vector<MediaTime> stamps(int count, const std::function<MediaTime(int)>& arrived) {
  BlockClock clock(48000, 1000 * kMs, 20 * kMs);
  std::vector<MediaTime> result;
  for (int i = 0; i < count; ++i)
    result.push_back(clock.stamp(arrived(i), kFrames));
  return result;
}

TEST(BlockClock, BlocksReadTogetherAfterAStallFollowEachOther) {
  // Each block is read 2 ms after it is complete, except that the reader stalls for
  // 200 ms and then reads ten blocks in one go.
  const auto captured = [](int i) { return 1000 * kMs + block_start(i); };
  const auto arrived = [&](int i) {
    return (i >= 10 && i < 20 ? captured(19) : captured(i)) + kBlock + 2 * kMs;
  };
  const auto times = stamps(60, arrived);
  for (int i = 1; i < 60; ++i)
    EXPECT_NEAR(times[i] - times[i - 1], kBlock, 1) << i;
  EXPECT_NEAR(times[59], captured(59) + 2 * kMs, 1);
}

TEST(BlockClock, FramesLostInTheServerMoveTheCountOn) {
  // From block 20 on, every block comes 100 ms later than counted: 100 ms were dropped.
  const auto captured = [](int i) { return block_start(i) + (i >= 20 ? 100 * kMs : 0); };
  const auto arrived = [&](int i) { return captured(i) + kBlock + 2 * kMs; };
  const auto times = stamps(200, arrived);
  for (int i = 0; i < 200; ++i)
    EXPECT_LE(times[i], arrived(i) - kBlock) << i;
  // After a settling period the stamps are right again.
  for (int i = 120; i < 200; ++i)
    EXPECT_NEAR(times[i], captured(i) + 2 * kMs, 1 * kMs) << i;
}

TEST(BlockClock, ADeviceClockAFewPercentFastNeverStampsLaterThanPossible) {
  const MediaTime real_block = kBlock * 99 / 100;
  const auto captured = [&](int i) { return i * real_block; };
  const auto arrived = [&](int i) { return captured(i) + real_block + 2 * kMs; };
  const auto times = stamps(300, arrived);
  for (int i = 0; i < 300; ++i) {
    EXPECT_LE(times[i], arrived(i) - kBlock) << i;
    EXPECT_LE(std::llabs(times[i] - captured(i)), 3 * kMs) << i;
  }
}

}  // namespace
}  // namespace vantiro::recorder

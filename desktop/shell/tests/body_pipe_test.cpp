// A request body handed from the transport to a worker route piece by piece: pieces
// arrive in order, the producer is held back while the pipe is full and woken once the
// consumer makes room or gives up, and the producer's failure reaches the consumer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "shell/body_pipe.hpp"

namespace vantiro::desktop {
namespace {

std::string take_all(BodyPipe& pipe) {
  std::string out;
  for (;;) {
    auto piece = pipe.next();
    EXPECT_TRUE(piece.ok()) << piece.error();
    if (!piece || !*piece)
      return out;
    out += **piece;
  }
}

TEST(BodyPipe, HandsOverPiecesInOrderFromAnotherThread) {
  BodyPipe pipe(1 << 20);
  std::string sent;
  std::jthread producer([&pipe, &sent] {
    for (int i = 0; i < 200; ++i) {
      std::string piece(100 + i, static_cast<char>('a' + i % 26));
      sent += piece;
      EXPECT_TRUE(pipe.push(std::move(piece), {}));
    }
    pipe.finish();
  });
  producer.join();
  EXPECT_EQ(take_all(pipe), sent);
  auto whole = BodyPipe::holding("whole body");
  EXPECT_EQ(take_all(*whole), "whole body");
}

TEST(BodyPipe, HoldsTheProducerBackUntilTheConsumerMakesRoom) {
  BodyPipe pipe(10);
  std::atomic<int> woken = 0;
  EXPECT_TRUE(pipe.push("12345", [&woken] { ++woken; }));
  EXPECT_FALSE(pipe.push("67890", [&woken] { ++woken; })) << "ten bytes fill the pipe";
  EXPECT_EQ(woken, 0);
  auto first = pipe.next();
  ASSERT_TRUE(first.ok() && first->has_value());
  EXPECT_EQ(**first, "12345");
  EXPECT_EQ(woken, 1) << "taking a piece makes room";
  auto second = pipe.next();
  ASSERT_TRUE(second.ok() && second->has_value());
  EXPECT_EQ(woken, 1) << "a producer is woken once per hold";
  // The consumer's buffer comes back for the next read.
  pipe.give_back(std::move(**second));
  EXPECT_EQ(pipe.take_spare(), "67890");
  EXPECT_EQ(pipe.take_spare(), "");
}

TEST(BodyPipe, AConsumerThatGivesUpWakesAndStopsTheProducer) {
  BodyPipe pipe(4);
  std::atomic<int> woken = 0;
  EXPECT_FALSE(pipe.push("full", [&woken] { ++woken; }));
  pipe.abandon();
  EXPECT_EQ(woken, 1);
  EXPECT_TRUE(pipe.abandoned());
  EXPECT_FALSE(pipe.push("more", [&woken] { ++woken; }));
  EXPECT_EQ(woken, 1) << "nothing waits for room in an abandoned pipe";
}

TEST(BodyPipe, TheProducersFailureReachesAWaitingConsumer) {
  BodyPipe pipe(1 << 20);
  std::jthread producer([&pipe] {
    (void)pipe.push("part", {});
    pipe.fail("connection lost");
    pipe.finish();
  });
  std::string seen;
  for (;;) {
    auto piece = pipe.next();
    if (!piece) {
      EXPECT_EQ(piece.error(), "connection lost");
      break;
    }
    ASSERT_TRUE(piece->has_value()) << "a failed body must not look complete";
    seen += **piece;
  }
  EXPECT_LE(seen.size(), 4u);
}

}  // namespace
}  // namespace vantiro::desktop

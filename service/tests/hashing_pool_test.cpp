// The hashing pool: sign-ins and registrations hash on workers of their own and queue
// among themselves; past the queue's bound they are refused at once with a 503 that says
// when to come back, and every other route keeps answering meanwhile.
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "accounts/hashing_pool.hpp"
#include "test_service.hpp"

namespace vantiro::service::testing {
namespace {

using nlohmann::json;

// Holds a pool's workers busy until release(): the state of a pool in the middle of a
// burst, reached without depending on how long a hash takes.
class BusyWorkers {
 public:
  BusyWorkers(HashingPool& pool, int count) : released_(release_.get_future().share()) {
    for (int i = 0; i < count; ++i) {
      auto started = std::make_shared<std::promise<void>>();
      auto has_started = started->get_future();
      holders_.emplace_back([&pool, started, released = released_] {
        auto held = pool.run<bool>([started, released] {
          started->set_value();
          released.wait();
          return true;
        });
        if (!held)
          throw std::logic_error("the pool refused a worker's job");
      });
      has_started.wait();
    }
  }
  ~BusyWorkers() { release(); }
  void release() {
    if (!released_flag_) {
      released_flag_ = true;
      release_.set_value();
      for (auto& holder : holders_)
        holder.join();
    }
  }

 private:
  std::promise<void> release_;
  std::shared_future<void> released_;
  bool released_flag_ = false;
  std::vector<std::thread> holders_;
};

// Waits (without a time limit of its own) until `count` jobs wait in `pool`.
void wait_until_waiting(const HashingPool& pool, std::size_t count) {
  while (pool.waiting() < count)
    std::this_thread::yield();
}

TEST(HashingPoolTest, RunsJobsOnItsWorkersAndPassesTheirExceptionsOn) {
  HashingPool pool({2, 4, std::chrono::seconds(10)});
  auto here = std::this_thread::get_id();
  auto ran = pool.run<std::thread::id>([] { return std::this_thread::get_id(); });
  ASSERT_TRUE(ran);
  EXPECT_NE(*ran, here);
  EXPECT_THROW((void)pool.run<int>([]() -> int { throw std::runtime_error("broken"); }),
               std::runtime_error);
}

TEST(HashingPoolTest, AFullQueueRefusesAtOnceWithRetryAfter) {
  HashingPool pool({1, 1, std::chrono::hours(1)});
  BusyWorkers busy(pool, 1);
  // One waits: the queue's bound.
  auto queued = std::async(std::launch::async, [&] { return pool.run<int>([] { return 7; }); });
  wait_until_waiting(pool, 1);

  bool ran = false;
  auto refused = pool.run<int>([&] {
    ran = true;
    return 8;
  });
  ASSERT_FALSE(refused);
  EXPECT_FALSE(ran);
  EXPECT_EQ(refused.failure().status, 503);
  EXPECT_GE(refused.failure().retry_after_s, 1);
  EXPECT_FALSE(refused.failure().message.empty());

  busy.release();
  auto waited = queued.get();
  ASSERT_TRUE(waited);
  EXPECT_EQ(*waited, 7);
  // Room again once the queue has run.
  auto later = pool.run<int>([] { return 9; });
  ASSERT_TRUE(later);
  EXPECT_EQ(*later, 9);
}

TEST(HashingPoolTest, ACallerThatComesStraightBackIsNeverRefused) {
  // No waiting room at all: a job is refused only when another one is in hand. One
  // caller after another (a client's requests in turn) must never meet its own last job,
  // however soon it comes back after the worker gave it its result.
  HashingPool pool({1, 0, std::chrono::hours(1)});
  for (int i = 0; i < 500; ++i) {
    auto ran = pool.run<int>([i] { return i; });
    ASSERT_TRUE(ran) << "refused at call " << i;
    EXPECT_EQ(*ran, i);
  }
}

TEST(HashingPoolTest, AWaitLongerThanAllowedIsRefusedBeforeTheQueueIsFull) {
  // Any wait at all is too long here, once a hash has been measured.
  HashingPool pool({1, 8, std::chrono::milliseconds(0)});
  auto measured = pool.run<int>([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // a hash that takes time
    return 1;
  });
  ASSERT_TRUE(measured);
  BusyWorkers busy(pool, 1);
  auto refused = pool.run<int>([] { return 2; });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.failure().status, 503);
  EXPECT_GE(refused.failure().retry_after_s, 1);
}

class SignInBurstTest : public ::testing::Test {
 protected:
  // One worker and no waiting room: a second hash at the same time is refused.
  std::shared_ptr<HashingPool> pool =
      std::make_shared<HashingPool>(HashingPoolConfig{1, 0, std::chrono::hours(1)});
  TestService service{
      {}, 64ull << 20, [this](ServiceConfig& config) { config.hashing_pool = pool; }};
  std::unique_ptr<httplib::Client> http = service.client();
};

TEST_F(SignInBurstTest, SignInsPastTheQueueAre503WithRetryAfterAndReadsStillAnswer) {
  std::string key = service.signed_in_key("burst@example.com", "correct horse");
  const std::string right = R"({"email":"burst@example.com","password":"correct horse"})";
  const std::string wrong = R"({"email":"burst@example.com","password":"wrong horse"})";
  {
    BusyWorkers busy(*pool, 1);
    struct Case {
      const char* path;
      std::string body;
    };
    const Case cases[] = {
        {"/login", right},
        {"/login", R"({"email":"nobody@example.com","password":"correct horse"})"},
        {"/register", R"({"email":"new@example.com","password":"correct horse"})"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.path + std::string(" ") + c.body);
      auto res = http->Post(c.path, c.body, "application/json");
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 503);
      EXPECT_GE(std::atoi(res->get_header_value("Retry-After").c_str()), 1);
      EXPECT_FALSE(json::parse(res->body).value("error", "").empty());
    }
    // Refused sign-ins were never checked: they count as no failure (see below).
    for (int i = 0; i < 6; ++i) {
      auto res = http->Post("/login", wrong, "application/json");
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 503);
    }
    // Routes that do not hash answer as ever while the pool is full.
    auto credits = http->Get("/credits", service.key_headers(key));
    ASSERT_TRUE(credits);
    EXPECT_EQ(credits->status, 200);
  }
  // The account was neither made nor locked.
  EXPECT_EQ(service.latest_token("new@example.com"), "");
  auto res = http->Post("/login", right, "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << res->body;
  EXPECT_FALSE(json::parse(res->body).value("api_key", "").empty());
}

}  // namespace
}  // namespace vantiro::service::testing

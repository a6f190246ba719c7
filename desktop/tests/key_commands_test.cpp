// The keychain commands through the command table: never run on the thread that invokes
// them (the main thread, which must go on drawing while the keychain is slow), run and
// answered in the order they were invoked, and the start-up lookup's answer still goes to
// the first read unless a save or clear came before it.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "commands/key_prefetch.hpp"
#include "commands/key_store.hpp"
#include "tests/fake_backend.hpp"

namespace vantiro::desktop {
namespace {

using testing::HeldRunner;

const std::pair<std::string, std::string> kItem{"app.vantiro.test", kApiKeyAccount};

// Keychain calls wait here until the test opens the gate, which stands for a slow keychain.
// A call on the thread that built the gate (the test's, standing for the main thread) is
// counted and opens the gate instead of waiting, so that code which still calls the
// keychain in place fails the test rather than hanging it.
class Gate {
 public:
  void pass() {
    std::unique_lock lock(mutex_);
    if (std::this_thread::get_id() == main_) {
      ++calls_on_main_;
      open_ = true;
      opened_.notify_all();
      return;
    }
    opened_.wait(lock, [this] { return open_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }
  int calls_on_main() {
    std::lock_guard lock(mutex_);
    return calls_on_main_;
  }

 private:
  const std::thread::id main_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
  int calls_on_main_ = 0;
};

// A keychain in front of another that waits at the gate before each call, passes one call
// at a time to the keychain behind it and counts the lookups that reach it.
class GatedSecretStore final : public SecretStore {
 public:
  GatedSecretStore(std::unique_ptr<SecretStore> inner, std::shared_ptr<Gate> gate,
                   std::shared_ptr<std::atomic<int>> lookups = nullptr)
      : inner_(std::move(inner)), gate_(std::move(gate)), lookups_(std::move(lookups)) {}

  Status store(const std::string& service, const std::string& account,
               const std::string& secret) override {
    gate_->pass();
    std::lock_guard lock(mutex_);
    return inner_->store(service, account, secret);
  }
  Result<std::optional<std::string>> lookup(const std::string& service,
                                            const std::string& account) override {
    gate_->pass();
    std::lock_guard lock(mutex_);
    if (lookups_)
      ++*lookups_;
    return inner_->lookup(service, account);
  }
  Status remove(const std::string& service, const std::string& account) override {
    gate_->pass();
    std::lock_guard lock(mutex_);
    return inner_->remove(service, account);
  }

 private:
  std::unique_ptr<SecretStore> inner_;
  std::shared_ptr<Gate> gate_;
  std::shared_ptr<std::atomic<int>> lookups_;
  std::mutex mutex_;
};

struct Step {
  std::string command;
  Json args;
  Json expected;
};

const Json none = nullptr;
Step save(const char* key) {
  return Step{"save_api_key", {{"apiKey", key}}, none};
}
Step get(Json expected) {
  return Step{"get_api_key", Json::object(), std::move(expected)};
}
const Step clear{"clear_api_key", Json::object(), none};

// Invokes every step back to back from this thread and collects the answers in the order
// they come, whichever thread gives them.
class Answers {
 public:
  void send(const CommandTable& table, const std::vector<Step>& steps) {
    expected_count_ = steps.size();
    for (std::size_t i = 0; i < steps.size(); ++i) {
      table.invoke(steps[i].command, steps[i].args, [this, i](CommandReply reply) {
        std::lock_guard lock(mutex_);
        answered_.emplace_back(i, std::move(reply));
        if (answered_.size() == expected_count_)
          all_.set_value();
      });
    }
  }
  std::vector<std::pair<std::size_t, CommandReply>> wait() {
    all_.get_future().wait();
    std::lock_guard lock(mutex_);
    return answered_;
  }

 private:
  std::mutex mutex_;
  std::size_t expected_count_ = 0;
  std::vector<std::pair<std::size_t, CommandReply>> answered_;
  std::promise<void> all_;
};

void expect_answered_in_order(const std::vector<std::pair<std::size_t, CommandReply>>& answered,
                              const std::vector<Step>& steps) {
  ASSERT_EQ(answered.size(), steps.size());
  for (std::size_t i = 0; i < answered.size(); ++i) {
    SCOPED_TRACE("answer " + std::to_string(i));
    const auto& [index, reply] = answered[i];
    EXPECT_EQ(index, i) << "answered out of the order sent";
    ASSERT_TRUE(reply.ok()) << reply.error;
    EXPECT_EQ(reply.value, steps[index].expected) << steps[index].command;
  }
}

// While the keychain takes its time, the command's caller gets its thread back at once and
// a synchronous command is answered in the meantime.
TEST(KeyCommandsOffTheMainThread, ASlowKeychainDoesNotHoldTheCaller) {
  struct Case {
    const char* command;
    Json args;
    Json expected;
    std::optional<std::string> stored_after;
  };
  const Case cases[] = {
      {"save_api_key", {{"apiKey", "k-new"}}, nullptr, "k-new"},
      {"get_api_key", Json::object(), "k-old", "k-old"},
      {"clear_api_key", Json::object(), nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    auto gate = std::make_shared<Gate>();
    testing::FakeBackend fake(testing::FakeBackendOptions{
        .wrap_secrets =
            [gate](std::unique_ptr<SecretStore> keychain) -> std::unique_ptr<SecretStore> {
          return std::make_unique<GatedSecretStore>(std::move(keychain), gate);
        }});
    fake.secrets->items[kItem] = "k-old";

    std::promise<std::pair<CommandReply, std::thread::id>> promise;
    auto reply = promise.get_future();
    fake.commands().invoke(c.command, c.args, [&promise](CommandReply r) {
      promise.set_value({std::move(r), std::this_thread::get_id()});
    });
    EXPECT_EQ(gate->calls_on_main(), 0) << "the keychain was asked on the calling thread";
    EXPECT_NE(reply.wait_for(std::chrono::seconds(0)), std::future_status::ready)
        << "answered before the keychain was let through";

    bool settings_answered = false;
    fake.commands().invoke("get_settings", Json::object(),
                           [&](CommandReply r) { settings_answered = r.ok(); });
    EXPECT_TRUE(settings_answered) << "a synchronous command waited for the keychain";

    gate->open();
    auto [answer, thread] = reply.get();
    ASSERT_TRUE(answer.ok()) << answer.error;
    EXPECT_EQ(answer.value, c.expected);
    EXPECT_NE(thread, std::this_thread::get_id());
    auto it = fake.secrets->items.find(kItem);
    EXPECT_EQ(it == fake.secrets->items.end() ? std::nullopt : std::optional(it->second),
              c.stored_after);
  }
}

// Sequences sent back to back while the keychain is held: each command sees the outcome of
// those sent before it, and the answers come back in the order sent. The pool stands in for
// workers that finish in any order (newest first here): key commands must not go there.
TEST(KeyCommandsOrder, SequencesSentBackToBackKeepTheirOrder) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::optional<std::string> stored_after;
  };
  const std::vector<Case> cases = {
      {"save then read", {save("k-a"), get("k-a")}, "k-a"},
      {"clear then read", {clear, get(none)}, std::nullopt},
      {"save, clear, read", {save("k-a"), clear, get(none)}, std::nullopt},
      {"clear, save, read", {clear, save("k-a"), get("k-a")}, "k-a"},
      {"two saves, read", {save("k-a"), save("k-b"), get("k-b")}, "k-b"},
      {"read, save, read, clear, read",
       {get("k-old"), save("k-a"), get("k-a"), clear, get(none)},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto gate = std::make_shared<Gate>();
    auto pool = std::make_shared<HeldRunner>();
    testing::FakeBackend fake(testing::FakeBackendOptions{
        .workers = pool,
        .wrap_secrets =
            [gate](std::unique_ptr<SecretStore> keychain) -> std::unique_ptr<SecretStore> {
          return std::make_unique<GatedSecretStore>(std::move(keychain), gate);
        }});
    fake.secrets->items[kItem] = "k-old";

    Answers answers;
    answers.send(fake.commands(), c.steps);
    pool->run(HeldRunner::Order::kNewestFirst);
    gate->open();
    expect_answered_in_order(answers.wait(), c.steps);
    EXPECT_EQ(gate->calls_on_main(), 0);
    auto it = fake.secrets->items.find(kItem);
    EXPECT_EQ(it == fake.secrets->items.end() ? std::nullopt : std::optional(it->second),
              c.stored_after);
  }
}

// The lookup started with the program still answers the first read when the commands are
// queued while it runs, and a save or clear queued before that read voids it.
TEST(KeyCommandsPrefetch, FirstReadTakesTheEarlyAnswerUnlessASaveOrClearCameFirst) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int keychain_lookups;  // the early one included
  };
  const std::vector<Case> cases = {
      {"first read", {get("k-early")}, 1},
      {"second read asks the keychain", {get("k-early"), get("k-early")}, 2},
      {"save before the first read", {save("k-new"), get("k-new")}, 2},
      {"clear before the first read", {clear, get(none)}, 2},
      {"read, save, read", {get("k-early"), save("k-new"), get("k-new")}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto gate = std::make_shared<Gate>();
    auto lookups = std::make_shared<std::atomic<int>>(0);
    testing::FakeBackend fake(testing::FakeBackendOptions{
        .wrap_secrets =
            [gate, lookups](std::unique_ptr<SecretStore> keychain) -> std::unique_ptr<SecretStore> {
          // As the program has it: the prefetching store in front of the keychain, the gate
          // on both sides (the early lookup waits at the inner one).
          auto keychain_gated =
              std::make_unique<GatedSecretStore>(std::move(keychain), gate, lookups);
          auto prefetch = std::make_unique<KeyPrefetchStore>(std::move(keychain_gated), kItem.first,
                                                             kItem.second);
          return std::make_unique<GatedSecretStore>(std::move(prefetch), gate);
        }});
    fake.secrets->items[kItem] = "k-early";  // read by the early lookup once the gate opens

    Answers answers;
    answers.send(fake.commands(), c.steps);
    gate->open();
    expect_answered_in_order(answers.wait(), c.steps);
    EXPECT_EQ(*lookups, c.keychain_lookups);
    EXPECT_EQ(gate->calls_on_main(), 0);
  }
}

}  // namespace
}  // namespace vantiro::desktop

/*
 * Tests a store that looks up one keychain item as soon as it is built and gives that answer to
 * the first lookup of the item. Fixture wraps a GatedStore in the KeyPrefetchStore and keeps the
 * Shared block, through which a test opens the gate, changes items and waits on the counters while
 * another thread is inside a lookup. No lookup returns before the gate is open, so each test opens
 * it before it needs an answer or lets the store go.
 */
#include "commands/key_prefetch.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

namespace vantiro::desktop {
namespace {

const std::string kService = "app.vantiro.test";
const std::string kAccount = "api_key";

// A keychain whose lookups wait at a gate until the test opens it, and which counts them.
class GatedStore final : public SecretStore {
 public:
  struct Shared {
    std::mutex mutex;
    // Serves the gate and both counters, so wake-ups use notify_all: notify_one could pick a
    // waiter whose own condition is still false.
    std::condition_variable changed;
    bool open = false;
    // Raised on arrival at the gate, while answers is raised after passing it; lookups 1 with
    // answers 0 means one lookup is held.
    int lookups = 0;
    int answers = 0;
    std::map<std::pair<std::string, std::string>, std::string> items;
    // Read only after the gate, so a test can still set it while a lookup is held. Only lookup
    // heeds it; store and remove succeed regardless.
    std::optional<std::string> failure;

    void open_gate() {
      std::lock_guard lock(mutex);
      open = true;
      changed.notify_all();
    }
    void wait_for_answers(int count) {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return answers >= count; });
    }
    void wait_for_lookups(int count) {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return lookups >= count; });
    }
  };

  explicit GatedStore(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  // Neither store nor remove waits at the gate, so a change can complete while a lookup is held
  // there.
  Status store(const std::string& service, const std::string& account,
               const std::string& secret) override {
    std::lock_guard lock(shared_->mutex);
    shared_->items[{service, account}] = secret;
    return {};
  }
  Result<std::optional<std::string>> lookup(const std::string& service,
                                            const std::string& account) override {
    std::unique_lock lock(shared_->mutex);
    ++shared_->lookups;
    shared_->changed.notify_all();
    // Waiting releases the mutex, which lets the test and other calls use Shared meanwhile.
    // Nothing closes the gate again, so later lookups pass straight through.
    shared_->changed.wait(lock, [&] { return shared_->open; });
    ++shared_->answers;
    // The mutex stays held until the result is built, so whoever wakes in wait_for_answers can
    // change items without altering this answer.
    shared_->changed.notify_all();
    if (shared_->failure)
      return make_error(*shared_->failure);
    auto it = shared_->items.find({service, account});
    if (it == shared_->items.end())
      return std::optional<std::string>{};
    return std::optional<std::string>(it->second);
  }
  Status remove(const std::string& service, const std::string& account) override {
    std::lock_guard lock(shared_->mutex);
    shared_->items.erase({service, account});
    return {};
  }

 private:
  std::shared_ptr<Shared> shared_;
};

struct Fixture {
  std::shared_ptr<GatedStore::Shared> shared = std::make_shared<GatedStore::Shared>();
  std::unique_ptr<KeyPrefetchStore> store;

  explicit Fixture(const std::string& stored) {
    // Must come before the store is built: from then on a lookup may run on another thread. No
    // lock is needed yet, as nobody else has the block.
    shared->items[{kService, kAccount}] = stored;
    store = std::make_unique<KeyPrefetchStore>(std::make_unique<GatedStore>(shared), kService,
                                               kAccount);
  }
  int lookups() {
    std::lock_guard lock(shared->mutex);
    return shared->lookups;
  }
  // Writes to the map beneath the store under test, which therefore gets no notice of the change.
  void set_outside(const std::string& value) {
    std::lock_guard lock(shared->mutex);
    shared->items[{kService, kAccount}] = value;
  }
};

// A failed lookup and a missing item both come back as nullopt; the expectation here tells them
// apart by failing the test for the former.
std::optional<std::string> value_of(const Result<std::optional<std::string>>& found) {
  EXPECT_TRUE(found.ok());
  return found.ok() ? *found : std::nullopt;
}

TEST(KeyPrefetch, LooksUpAtOnceAndHandsTheResultToTheFirstLookup) {
  Fixture f("early-key");
  f.shared->wait_for_lookups(1);  // started without anyone asking
  f.shared->open_gate();
  f.shared->wait_for_answers(1);
  // Changed behind the program's back after the early lookup: the first lookup still
  // gets what was read at start, without asking the keychain a second time.
  f.set_outside("changed-outside");
  EXPECT_EQ(value_of(f.store->lookup(kService, kAccount)), "early-key");
  EXPECT_EQ(f.lookups(), 1);
  // Handed over once: later lookups ask the keychain and see what it holds now.
  EXPECT_EQ(value_of(f.store->lookup(kService, kAccount)), "changed-outside");
  EXPECT_EQ(f.lookups(), 2);
}

TEST(KeyPrefetch, FirstLookupWaitsForTheEarlyOneStillUnderWay) {
  Fixture f("early-key");
  f.shared->wait_for_lookups(1);
  std::optional<std::string> seen;
  // Asks from a second thread because the call cannot return before the gate opens. It may run
  // before or after open_gate; both orders must give the early value with one keychain lookup. The
  // join must precede reading `seen`, which that thread writes.
  std::thread asker([&] { seen = value_of(f.store->lookup(kService, kAccount)); });
  f.shared->open_gate();
  asker.join();
  EXPECT_EQ(seen, "early-key");
  EXPECT_EQ(f.lookups(), 1);
}

// A change of the item through the store voids the early result, whether the early
// lookup has finished or is still waiting on the keychain.
TEST(KeyPrefetch, StoreOrRemoveOfTheItemVoidsTheEarlyResult) {
  struct Case {
    const char* name;
    bool early_lookup_finished;
    std::function<Status(SecretStore&)> change;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"store after the early lookup", true,
       [](SecretStore& s) { return s.store(kService, kAccount, "new-key"); }, "new-key"},
      {"store during the early lookup", false,
       [](SecretStore& s) { return s.store(kService, kAccount, "new-key"); }, "new-key"},
      {"remove after the early lookup", true,
       [](SecretStore& s) { return s.remove(kService, kAccount); }, std::nullopt},
      {"remove during the early lookup", false,
       [](SecretStore& s) { return s.remove(kService, kAccount); }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f("old-key");
    f.shared->wait_for_lookups(1);
    // For the "during" cases the gate is still closed when the change runs, so the change has to
    // return without waiting for the early lookup, or the test would hang.
    if (c.early_lookup_finished) {
      f.shared->open_gate();
      f.shared->wait_for_answers(1);
    }
    ASSERT_TRUE(c.change(*f.store).ok());
    // Needed by the "during" cases, since the lookup below would otherwise block; for the others
    // it just sets the flag again.
    f.shared->open_gate();
    EXPECT_EQ(value_of(f.store->lookup(kService, kAccount)), c.expected);
  }
}

TEST(KeyPrefetch, KeychainFailureOfTheEarlyLookupIsPassedOnOnce) {
  Fixture f("key");
  {
    std::lock_guard lock(f.shared->mutex);
    // The early lookup may already be at the gate, but it reads this only after passing, so it
    // fails either way.
    f.shared->failure = "Cannot connect to the keyring";
  }
  f.shared->open_gate();
  auto first = f.store->lookup(kService, kAccount);
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error(), "Cannot connect to the keyring");
  {
    std::lock_guard lock(f.shared->mutex);
    f.shared->failure.reset();
  }
  EXPECT_EQ(value_of(f.store->lookup(kService, kAccount)), "key");
  EXPECT_EQ(f.lookups(), 2);
}

TEST(KeyPrefetch, OtherItemsGoStraightToTheKeychain) {
  Fixture f("mine");
  f.shared->open_gate();
  {
    std::lock_guard lock(f.shared->mutex);
    f.shared->items[{"other.service", kAccount}] = "theirs";
  }
  EXPECT_EQ(value_of(f.store->lookup("other.service", kAccount)), "theirs");
  EXPECT_EQ(value_of(f.store->lookup(kService, "other_account")), std::nullopt);
  // The early result is still there for its own item.
  EXPECT_EQ(value_of(f.store->lookup(kService, kAccount)), "mine");
  // One early lookup plus one for each of the two foreign items makes 3; the lookup of the store's
  // own item adds none. Service and account must both match for the early result to be used.
  EXPECT_EQ(f.lookups(), 3);
}

TEST(KeyPrefetch, EndsWhileTheEarlyLookupWaits) {
  Fixture f("key");
  f.shared->wait_for_lookups(1);
  // The gate is opened from another thread because reset() blocks this one until the held lookup
  // is answered.
  std::thread opener([&] { f.shared->open_gate(); });
  f.store.reset();  // joins the lookup once the keychain answers
  opener.join();
  EXPECT_EQ(f.lookups(), 1);
}

}  // namespace
}  // namespace vantiro::desktop

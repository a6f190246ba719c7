/*
 * Builds a complete Backend whose platform services are in-memory fakes, so a test can drive real
 * commands without touching the machine. FakeBackend creates the fakes, keeps a plain pointer to
 * each and hands ownership to the Backend; a test seeds them through those pointers, invokes a
 * command and then inspects them. The fakes hold no locks, so with commands that run on a worker
 * they should be touched only before invoking or after the reply.
 */
#pragma once
// A Backend over fakes of every platform service, for tests that go through the command
// table. Each fake records what it was asked and can be told to fail.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "commands/backend.hpp"
#include "commands/task_runner.hpp"
#include "tests/test_support.hpp"

namespace vantiro::desktop::testing {

class FakeCommandRunner final : public CommandRunner {
 public:
  std::map<std::string, CommandOutcome> outcomes;  // by command text; others: started, no output
  std::vector<std::string> commands_run;

  CommandOutcome run(const std::string& command) override {
    commands_run.push_back(command);
    auto it = outcomes.find(command);
    if (it != outcomes.end())
      return it->second;
    // An unlisted command looks like a search that found nothing: the shell ran, the status is
    // non-zero and there is no output, which probe_command_matches rejects.
    return {.started = true, .exited_ok = false, .output = {}};
  }
};

// A process table of listed processes; nothing runs unless a test adds it.
class FakeProcessTable final : public ProcessTable {
 public:
  struct Entry {
    std::string name;
    std::string command_line;
    bool holds_udp_socket = false;
  };
  std::map<int, Entry> entries;  // by pid

  // The map is ordered by key, so processes come out by ascending pid, not in the order a test
  // added them.
  std::vector<RunningProcess> processes() override {
    std::vector<RunningProcess> found;
    for (const auto& [pid, entry] : entries)
      found.push_back({pid, entry.name});
    return found;
  }
  std::string command_line(int pid) override {
    auto it = entries.find(pid);
    return it == entries.end() ? std::string() : it->second.command_line;
  }
  // Keeps the order of the given pids and skips those not in the table, so a pid without an entry
  // counts as holding no socket.
  std::vector<int> udp_socket_holders(std::span<const int> pids) override {
    std::vector<int> holders;
    for (int pid : pids) {
      auto it = entries.find(pid);
      if (it != entries.end() && it->second.holds_udp_socket)
        holders.push_back(pid);
    }
    return holders;
  }
};

class FakeSecretStore final : public SecretStore {
 public:
  std::map<std::pair<std::string, std::string>, std::string> items;
  std::optional<std::string> failure;  // every call fails with this text when set

  Status store(const std::string& service, const std::string& account,
               const std::string& secret) override {
    if (failure)
      return make_error(*failure);
    items[{service, account}] = secret;
    return {};
  }
  // A missing item is a success holding nullopt, and only a set failure gives an error. A stored
  // empty secret still comes back as a value, distinct from a missing one.
  Result<std::optional<std::string>> lookup(const std::string& service,
                                            const std::string& account) override {
    if (failure)
      return make_error(*failure);
    auto it = items.find({service, account});
    if (it == items.end())
      return std::optional<std::string>{};
    return std::optional<std::string>(it->second);
  }
  // Removing an item that is not there also succeeds, since erasing an absent key does nothing.
  Status remove(const std::string& service, const std::string& account) override {
    if (failure)
      return make_error(*failure);
    items.erase({service, account});
    return {};
  }
};

class FakeProgramStarter final : public ProgramStarter {
 public:
  std::vector<std::pair<std::string, std::vector<std::string>>> started;
  std::optional<std::string> failure;

  Status start(const std::string& program, const std::vector<std::string>& args) override {
    if (failure)
      return make_error(*failure);
    // Reached only when no failure is set, so refused starts leave no record.
    started.emplace_back(program, args);
    return {};
  }
};

class UnusedChildLauncher final : public ChildLauncher {
 public:
  Result<std::unique_ptr<ChildProcess>> launch_with(const std::vector<std::string>&) override {
    return make_error("no recorder in this test");
  }
};

// Holds a unique_ptr, so it can be moved but not copied. The runners are shared pointers, which
// lets a test keep hold of one it passes in, and the defaults are made anew for each options
// object.
struct FakeBackendOptions {
  std::unique_ptr<ChildLauncher> recorder = std::make_unique<UnusedChildLauncher>();
  RecorderTimeouts recorder_timeouts{};
  std::span<const ProcessProbe> probes = linux_probes();
  // The asynchronous commands' pool and the keychain commands' serial worker.
  std::shared_ptr<TaskRunner> workers = std::make_shared<ThreadPoolRunner>(2);
  std::shared_ptr<TaskRunner> keychain_runner = std::make_shared<SerialRunner>();
  // Puts stores in front of the fake keychain (a prefetch, a gate); it stays reachable as
  // FakeBackend::secrets.
  std::function<std::unique_ptr<SecretStore>(std::unique_ptr<SecretStore>)> wrap_secrets{};
};

class FakeBackend {
 public:
  explicit FakeBackend(FakeBackendOptions options = {}) {
    auto processes_owned = std::make_unique<FakeProcessTable>();
    auto secrets_owned = std::make_unique<FakeSecretStore>();
    auto env_owned = std::make_unique<FakeEnvironment>();
    auto programs_owned = std::make_unique<FakeProgramStarter>();
    // These pointers are taken before the moves below, which leave the owning ones null; the
    // objects themselves stay at the same address under their new owner.
    processes = processes_owned.get();
    secrets = secrets_owned.get();
    env = env_owned.get();
    programs = programs_owned.get();
    std::unique_ptr<SecretStore> keychain = std::move(secrets_owned);
    // The wrapper receives the only owning pointer and must keep the fake alive, or `secrets`
    // dangles. With no wrapper set, the fake itself serves as the keychain.
    if (options.wrap_secrets)
      keychain = options.wrap_secrets(std::move(keychain));
    backend_ = std::make_unique<Backend>(
        BackendPlatform{std::move(processes_owned), std::move(keychain), std::move(env_owned),
                        std::move(programs_owned), std::move(options.recorder)},
        BackendConfig{.app_id = "app.vantiro.test",
                      .probes = options.probes,
                      .folder_opener = "xdg-open",
                      .recorder_timeouts = options.recorder_timeouts},
        std::move(options.workers), std::move(options.keychain_runner));
  }

  const CommandTable& commands() const { return backend_->commands(); }
  Backend& backend() { return *backend_; }

  FakeProcessTable* processes;
  FakeSecretStore* secrets;
  FakeEnvironment* env;
  FakeProgramStarter* programs;

 private:
  std::unique_ptr<Backend> backend_;
};

}  // namespace vantiro::desktop::testing

#pragma once
// Fakes and fixtures shared by the backend's tests.
#include <signal.h>
#include <sys/stat.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "commands/command_table.hpp"
#include "platform/environment.hpp"

namespace vantiro::desktop::testing {

// A private folder, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantiro-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Waits until `path` exists (a fake program writes it once it gets that far), at most
// `within`.
inline bool wait_for_file(const std::filesystem::path& path,
                          std::chrono::milliseconds within = std::chrono::seconds(5)) {
  constexpr auto kPoll = std::chrono::milliseconds(10);
  for (auto waited = std::chrono::milliseconds(0); waited < within; waited += kPoll) {
    if (std::filesystem::exists(path))
      return true;
    std::this_thread::sleep_for(kPoll);
  }
  return false;
}

// Waits until the process `pid` is gone, reaped too (a zombie still answers a signal 0), at
// most 5 s.
inline bool wait_until_gone(pid_t pid) {
  constexpr auto kPoll = std::chrono::milliseconds(10);
  for (int i = 0; i < 500; ++i) {
    if (::kill(pid, 0) != 0)
      return true;
    std::this_thread::sleep_for(kPoll);
  }
  return false;
}

// Writes an executable shell script.
inline void write_script(const std::filesystem::path& path, const std::string& body) {
  write_file(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
}

class FakeEnvironment final : public Environment {
 public:
  std::map<std::string, std::string> variables;
  std::optional<std::string> home_in_account_db;
  std::tm now{};

  std::optional<std::string> variable(const std::string& name) override {
    auto it = variables.find(name);
    if (it == variables.end())
      return std::nullopt;
    return it->second;
  }
  std::optional<std::string> account_home() override { return home_in_account_db; }
  std::tm local_now() override { return now; }
};

// A runner that only queues: the test runs what was posted when it chooses, on its own
// thread. Newest first stands for a pool whose workers finish in any order.
class HeldRunner final : public TaskRunner {
 public:
  enum class Order { kOldestFirst, kNewestFirst };

  void post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  std::size_t queued() {
    std::lock_guard lock(mutex_);
    return tasks_.size();
  }
  // Runs the tasks queued now (not those they post) and says how many ran.
  std::size_t run(Order order) {
    std::deque<std::function<void()>> taken;
    {
      std::lock_guard lock(mutex_);
      taken.swap(tasks_);
    }
    if (order == Order::kNewestFirst)
      std::reverse(taken.begin(), taken.end());
    for (auto& task : taken)
      task();
    return taken.size();
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;  // guarded by mutex_
};

// Calls a command through the table and waits for its reply, whichever thread gives it.
inline CommandReply call(const CommandTable& table, std::string_view name, const Json& args) {
  std::promise<CommandReply> promise;
  auto reply = promise.get_future();
  table.invoke(name, args, [&promise](CommandReply r) { promise.set_value(std::move(r)); });
  return reply.get();
}

// Sets an environment variable for the scope of a test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name))
      old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace vantiro::desktop::testing

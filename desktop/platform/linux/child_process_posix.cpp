#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/linux/process_posix.hpp"
#include "vantiro/spawn.hpp"

namespace vantiro::desktop {
namespace {

// Events queued by every child's reader and not yet taken or discarded.
std::atomic<std::size_t> queued_events{0};

// What the reader thread and the handle share. The reader thread keeps it alive after the
// handle is dropped, until the program has ended.
struct ChildShared {
  explicit ChildShared(pid_t child_pid) : pid(child_pid) {}
  ~ChildShared() { queued_events -= events.size(); }
  ChildShared(const ChildShared&) = delete;
  ChildShared& operator=(const ChildShared&) = delete;

  const pid_t pid;
  std::mutex mutex;
  std::condition_variable_any changed;
  std::deque<ChildEvent> events;  // guarded by mutex
  bool listening = true;          // guarded by mutex
  bool reaped = false;            // guarded by mutex; the pid may be reused after this
  bool end_of_stream = false;     // guarded by mutex

  // Queues an event only while someone listens: a dropped handle must not leave a chatty
  // program's output piling up with nobody to take it.
  void push(ChildEvent event) {
    std::lock_guard lock(mutex);
    push_locked(std::move(event));
  }
  void push_locked(ChildEvent event) {
    if (!listening)
      return;
    events.push_back(std::move(event));
    ++queued_events;
    changed.notify_all();
  }
  bool pop_locked(ChildEvent& event) {
    if (events.empty())
      return false;
    event = std::move(events.front());
    events.pop_front();
    --queued_events;
    return true;
  }
  bool is_listening() {
    std::lock_guard lock(mutex);
    return listening;
  }
  void stop_listening() {
    std::lock_guard lock(mutex);
    listening = false;
    queued_events -= events.size();
    events.clear();
  }
  void start_listening() {
    std::lock_guard lock(mutex);
    listening = true;
  }
};

// Splits one stream into lines; a last line without its line feed still counts.
class LineSplitter {
 public:
  template <typename Emit>
  void feed(std::string_view bytes, Emit&& emit) {
    pending_.append(bytes);
    std::size_t start = 0;
    for (std::size_t lf; (lf = pending_.find('\n', start)) != std::string::npos; start = lf + 1) {
      emit(pending_.substr(start, lf - start));
    }
    pending_.erase(0, start);
  }
  template <typename Emit>
  void finish(Emit&& emit) {
    if (!pending_.empty())
      emit(std::move(pending_));
    pending_.clear();
  }

 private:
  std::string pending_;
};

// Reads both output streams into line events until the program has ended. The program's
// end is watched through a pidfd rather than by waiting for the pipes to close: a process
// it started may still hold them open. Without a pidfd (an old kernel, a sandbox that
// filters the call, no descriptor left) the pipes are read until both close, and the
// program is reaped after that.
void read_output(std::shared_ptr<ChildShared> shared, UniqueFd out, UniqueFd err, UniqueFd pidfd) {
  // poll() passes over a negative descriptor, so a missing pidfd simply never fires.
  pollfd fds[3] = {{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}, {pidfd.get(), POLLIN, 0}};
  LineSplitter splitters[2];
  const ChildEvent::Kind kinds[2] = {ChildEvent::Kind::kStdoutLine, ChildEvent::Kind::kStderrLine};
  char buffer[4096];
  bool exited = false;
  int open_streams = 2;
  for (;;) {
    // Once the program has ended, take only what is already in the pipes.
    int ready = retry_eintr([&] { return ::poll(fds, 3, exited ? 0 : -1); });
    if (ready < 0) {
      shared->push({ChildEvent::Kind::kLauncherError, errno_text(errno)});
      break;
    }
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      exited = true;
      fds[2].fd = -1;
    }
    bool read_any = false;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0)
        continue;
      auto emit = [&](std::string line) { shared->push({kinds[i], std::move(line)}); };
      ssize_t n = retry_eintr([&] { return ::read(fds[i].fd, buffer, sizeof buffer); });
      if (n <= 0) {
        splitters[i].finish(emit);
        fds[i].fd = -1;
        --open_streams;
      } else if (shared->is_listening()) {
        read_any = true;
        splitters[i].feed(std::string_view(buffer, static_cast<std::size_t>(n)), emit);
      } else {
        read_any = true;
        splitters[i] = {};  // nobody listens: not even a partial line is kept
      }
    }
    if (open_streams == 0 || (exited && !read_any))
      break;
  }
  for (int i = 0; i < 2; ++i) {
    splitters[i].finish([&](std::string line) { shared->push({kinds[i], std::move(line)}); });
  }

  // Wait without reaping first, so that kill() never signals a pid that has been reused.
  siginfo_t info{};
  retry_eintr(
      [&] { return ::waitid(P_PID, static_cast<id_t>(shared->pid), &info, WEXITED | WNOWAIT); });
  std::lock_guard lock(shared->mutex);
  int status = 0;
  retry_eintr([&] { return ::waitpid(shared->pid, &status, 0); });
  shared->reaped = true;
  shared->push_locked({ChildEvent::Kind::kTerminated, {}});
  shared->end_of_stream = true;
  shared->changed.notify_all();
}

class PosixChildProcess final : public ChildProcess {
 public:
  PosixChildProcess(SpawnedProcess process, ExitHandleOpener open_exit_handle)
      : shared_(std::make_shared<ChildShared>(process.pid)),
        stdin_(std::move(process.stdin_write)) {
    UniqueFd pidfd(open_exit_handle(process.pid));
    std::thread(read_output, shared_, std::move(process.stdout_read),
                std::move(process.stderr_read), std::move(pidfd))
        .detach();
  }

  // Closing our end of the pipe is how the program learns that it should end. Its output
  // is still read (so that it never blocks on a full pipe) but no longer kept.
  ~PosixChildProcess() override { shared_->stop_listening(); }
  PosixChildProcess(const PosixChildProcess&) = delete;
  PosixChildProcess& operator=(const PosixChildProcess&) = delete;

  Status write_stdin(std::string_view bytes) override {
    if (!stdin_.valid())
      return make_error(errno_text(EBADF));
    while (!bytes.empty()) {
      ssize_t n = retry_eintr([&] { return ::write(stdin_.get(), bytes.data(), bytes.size()); });
      if (n < 0)
        return make_error(errno_text(errno));
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }

  Wait next_event(std::chrono::steady_clock::time_point deadline, std::stop_token stop,
                  ChildEvent& event) override {
    std::unique_lock lock(shared_->mutex);
    bool ready = shared_->changed.wait_until(
        lock, stop, deadline, [&] { return !shared_->events.empty() || shared_->end_of_stream; });
    if (shared_->pop_locked(event))
      return Wait::kEvent;
    if (ready)
      return Wait::kEndOfStream;
    return stop.stop_requested() ? Wait::kStopped : Wait::kTimedOut;
  }

  void stop_listening() override { shared_->stop_listening(); }
  void start_listening() override { shared_->start_listening(); }

  bool wait_for_exit(std::chrono::steady_clock::time_point deadline,
                     std::stop_token stop) override {
    std::unique_lock lock(shared_->mutex);
    return shared_->changed.wait_until(lock, stop, deadline, [&] { return shared_->reaped; });
  }

  void kill() override {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->reaped)
      ::kill(shared_->pid, SIGKILL);
  }

 private:
  std::shared_ptr<ChildShared> shared_;
  UniqueFd stdin_;
};

}  // namespace

int open_pidfd(pid_t pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

std::size_t queued_child_events() {
  return queued_events;
}

Result<std::unique_ptr<ChildProcess>> PosixChildLauncher::launch_with(
    const std::vector<std::string>& args) {
  auto spawned = spawn_process({.program = path_,
                                .args = args,
                                .search_path = false,
                                .stdin_mode = SpawnRequest::Stdin::kPipe,
                                .stdout_mode = SpawnRequest::Output::kPipe,
                                .stderr_mode = SpawnRequest::Output::kPipe});
  if (!spawned)
    return make_error(spawned.error());
  return std::unique_ptr<ChildProcess>(
      std::make_unique<PosixChildProcess>(std::move(spawned).value(), open_exit_handle_));
}

}  // namespace vantiro::desktop

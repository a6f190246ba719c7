#include "vantiro/spawn.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <csignal>
#include <optional>
#include <thread>

extern char** environ;

namespace vantiro {
namespace {

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

Result<Pipe> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return make_error(errno_text(errno));
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

class FileActions {
 public:
  FileActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// Children start with every signal at its default action and none blocked, whatever this
// process ignores (SIGPIPE, so that a write to a recorder that has gone away is an error
// text) or a worker thread blocks: a probe pipeline or a program started for the user
// must die of a broken pipe as it would from a terminal.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    ::posix_spawnattr_init(&attributes_);
    sigset_t all;
    sigfillset(&all);
    ::posix_spawnattr_setsigdefault(&attributes_, &all);
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes_, &none);
    ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  const posix_spawnattr_t* get() const { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

}  // namespace

Result<SpawnedProcess> spawn_process(const SpawnRequest& request) {
  FileActions actions;
  SpawnedProcess process;
  // The child's ends are dup2'ed onto 0/1/2; every pipe fd is close-on-exec, so only
  // those three survive into the program.
  std::optional<Pipe> in, out, err;
  if (request.stdin_mode == SpawnRequest::Stdin::kPipe) {
    auto pipe = make_pipe();
    if (!pipe)
      return make_error(pipe.error());
    in = std::move(pipe).value();
    ::posix_spawn_file_actions_adddup2(actions.get(), in->read.get(), STDIN_FILENO);
  } else if (request.stdin_mode == SpawnRequest::Stdin::kNull) {
    ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (request.stdout_mode == SpawnRequest::Output::kPipe) {
    auto pipe = make_pipe();
    if (!pipe)
      return make_error(pipe.error());
    out = std::move(pipe).value();
    ::posix_spawn_file_actions_adddup2(actions.get(), out->write.get(), STDOUT_FILENO);
  }
  if (request.stderr_mode == SpawnRequest::Output::kPipe) {
    auto pipe = make_pipe();
    if (!pipe)
      return make_error(pipe.error());
    err = std::move(pipe).value();
    ::posix_spawn_file_actions_adddup2(actions.get(), err->write.get(), STDERR_FILENO);
  }

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(request.program.c_str()));
  for (const auto& arg : request.args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  SpawnAttributes attributes;
  pid_t pid = -1;
  int rc = request.search_path ? ::posix_spawnp(&pid, request.program.c_str(), actions.get(),
                                                attributes.get(), argv.data(), environ)
                               : ::posix_spawn(&pid, request.program.c_str(), actions.get(),
                                               attributes.get(), argv.data(), environ);
  if (rc != 0)
    return make_error(errno_text(rc));

  process.pid = pid;
  if (in)
    process.stdin_write = std::move(in->write);
  if (out)
    process.stdout_read = std::move(out->read);
  if (err)
    process.stderr_read = std::move(err->read);
  return process;
}

void reap_in_background(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    retry_eintr([&] { return ::waitpid(pid, &status, 0); });
  }).detach();
}

}  // namespace vantiro

#pragma once
// The process table from /proc: names from /proc/PID/comm, command lines from
// /proc/PID/cmdline, UDP sockets from /proc/net/udp and /proc/net/udp6 matched to their
// holders through the "socket:[INODE]" links in /proc/PID/fd.
#include <filesystem>

#include "platform/process_table.hpp"

namespace vantiro::desktop {

class ProcProcessTable final : public ProcessTable {
 public:
  // `proc_root`: the proc file system, or a tree laid out like it (tests).
  explicit ProcProcessTable(std::filesystem::path proc_root = "/proc")
      : root_(std::move(proc_root)) {}

  std::vector<RunningProcess> processes() override;
  std::string command_line(int pid) override;
  std::vector<int> udp_socket_holders(std::span<const int> pids) override;

 private:
  std::filesystem::path root_;
};

}  // namespace vantiro::desktop

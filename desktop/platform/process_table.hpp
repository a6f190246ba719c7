#pragma once
// The running processes as meeting detection looks at them: their names, their command
// lines and which of them hold a UDP socket. Read straight from the system, without
// starting a program: detection asks every few seconds. Implementations live in
// platform/<os>/; tests use the Linux one on a made-up /proc tree.
#include <span>
#include <string>
#include <vector>

namespace vantiro::desktop {

struct RunningProcess {
  int pid = 0;
  std::string name;  // the system's short name of the process (Linux: comm, at most 15 bytes)
};

// Any thread, one call at a time. A process that ends while it is read is left out.
class ProcessTable {
 public:
  virtual ~ProcessTable() = default;

  // The processes running now that this user may see.
  virtual std::vector<RunningProcess> processes() = 0;
  // The command line of `pid`, its arguments joined by spaces; empty when it has none (a
  // kernel thread) or has ended.
  virtual std::string command_line(int pid) = 0;
  // Those of `pids` that hold a UDP socket (IPv4 or IPv6), as far as this user may look at
  // their open files (other users' processes are never found), in the order given.
  virtual std::vector<int> udp_socket_holders(std::span<const int> pids) = 0;
};

}  // namespace vantiro::desktop

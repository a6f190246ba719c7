#pragma once
// The running recorder program and the file it writes. Each field has its own lock; whoever
// needs both takes `child_mutex` first. The locks are held by the recorder commands on
// worker threads (for up to the 15-second start wait), never by the main thread.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/process.hpp"

namespace vantiro::desktop {

struct RecorderState {
  std::mutex child_mutex;
  std::unique_ptr<ChildProcess> child;  // guarded by child_mutex

  std::mutex output_mutex;                 // only taken while child_mutex is held
  std::optional<std::string> output_path;  // guarded by output_mutex
};

}  // namespace vantiro::desktop

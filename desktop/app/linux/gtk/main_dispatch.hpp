#pragma once
// The one way onto the main thread: queues a task on the GLib main loop.
#include <functional>

#include "shell/ipc_message.hpp"

namespace vantiro::desktop {

// Callable from any thread. A task still queued when the loop ends is dropped (its
// captures are released by the source's destroy-notify).
void dispatch_to_main(std::function<void()> task);

inline Dispatch main_dispatch() {
  return &dispatch_to_main;
}

}  // namespace vantiro::desktop

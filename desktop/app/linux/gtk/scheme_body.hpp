#pragma once
// Reading the body of a request to the app scheme on the main loop, one chunk at a time,
// so that the main thread goes on answering meanwhile. Main thread only.
#include <gio/gio.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/linux/gobject_ptr.hpp"
#include "shell/body_pipe.hpp"
#include "vantiro/result.hpp"

namespace vantiro::desktop {

// A body is read in chunks of this size.
inline constexpr std::size_t kBodyReadChunk = 1 << 20;

// Reads `stream` to its end straight into one buffer (a single allocation when
// `expected_size` announces the size), then hands `done` the body or the read's error.
void read_whole_body(GObjectPtr<GInputStream> stream, goffset expected_size,
                     std::function<void(Result<std::string>)> done);

// Reads `stream` into `pipe`, which a worker route empties as it goes: the worker writes
// while the next chunk is read, and the read waits while the pipe is full. The read stops
// once the route has answered (the pipe is abandoned); one that stops before the body's
// end (the program is ending) fails the pipe, so that the route learns it.
void pump_body(GObjectPtr<GInputStream> stream, std::shared_ptr<BodyPipe> pipe);

}  // namespace vantiro::desktop

#pragma once
// Answers a request of the app scheme with a bridge response. A body held in memory goes
// out as it is. A streamed body is produced on a worker into one end of a socket pair
// whose other end is the stream WebKit reads: the socket's buffer is the back-pressure, so
// the answer never sits whole in memory, and a producer whose page has taken nothing for
// 30 s gives up (the page then sees fewer bytes than announced). Main thread only.
#include <webkit2/webkit2.h>

#include "commands/task_runner.hpp"
#include "shell/ipc_message.hpp"

namespace vantiro::desktop {

// `workers` produces a streamed body; without them (the bridge has gone) a streamed
// answer becomes an error.
void finish_scheme_request(WebKitURISchemeRequest* request, IpcResponse response,
                           TaskRunner* workers = nullptr);

}  // namespace vantiro::desktop

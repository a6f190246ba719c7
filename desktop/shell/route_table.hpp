#pragma once
// The bridge's routes by exact name ("fs/read_text"), each declared with the thread it runs
// on. Main-thread routes (dialogs, clipboard, anything touching the window) call `respond`
// exactly once, now or later. Worker routes (file and archive work, which may wait on the
// disk) run on the bridge's worker pool and return their answer, which the bridge hands
// back on the main thread; they touch only what is safe from any thread. Body routes are
// worker routes that take their request body as it arrives (a large file being written),
// rather than once it has been read whole.
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "shell/body_pipe.hpp"
#include "shell/ipc_message.hpp"

namespace vantiro::desktop {

class RouteTable {
 public:
  using Handler = std::function<void(const IpcRequest&, Respond)>;
  using SyncHandler = std::function<IpcResponse(const IpcRequest&)>;
  // Runs on a worker; `request.body` is empty, the body comes through `body`.
  using BodyHandler = std::function<IpcResponse(const IpcRequest&, BodyPipe& body)>;

  enum class Thread { kMain, kWorker, kWorkerBody };
  struct Route {
    Thread thread = Thread::kMain;
    Handler on_main;       // kMain
    SyncHandler worker;    // kWorker
    BodyHandler consumer;  // kWorkerBody
  };

  // A route registered twice is a programming error (std::logic_error).
  void add(std::string route, Handler handler);
  void add_sync(std::string route, SyncHandler handler);
  void add_worker(std::string route, SyncHandler handler);
  void add_worker_body(std::string route, BodyHandler handler);
  const Route* find(std::string_view route) const;

 private:
  void insert(std::string route, Route entry);

  std::map<std::string, Route, std::less<>> routes_;
};

}  // namespace vantiro::desktop

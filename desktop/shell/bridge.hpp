#pragma once
// The native end of the page's bridge: routes each `__ipc/` call to the backend's command
// table or to one of the shell's facilities and answers it with a status, so no call is
// ever left pending. Unknown routes answer 404.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "commands/command_table.hpp"
#include "commands/task_runner.hpp"
#include "shell/clipboard.hpp"
#include "shell/deep_links.hpp"
#include "shell/file_dialogs.hpp"
#include "shell/file_scope.hpp"
#include "shell/ipc_message.hpp"
#include "shell/route_table.hpp"
#include "shell/service_upload.hpp"
#include "shell/url_opener.hpp"
#include "shell/zip_store.hpp"

namespace vantiro::desktop {

// What the bridge's routes call. A target left null has no routes (its calls answer 404).
struct BridgeTargets {
  const CommandTable* commands = nullptr;
  FileScope* scope = nullptr;
  ZipStore* zips = nullptr;
  ZipOpener* zip_opener = nullptr;
  FileDialogs* dialogs = nullptr;
  UrlOpener* opener = nullptr;
  Clipboard* clipboard = nullptr;
  DeepLinkQueue* deep_links = nullptr;
  // Uploads of files on disk to the deck service at `service_url` (needs `scope`).
  ServiceUploader* uploader = nullptr;
  std::string service_url = {};
};

class Bridge {
 public:
  // `dispatch` brings the replies of asynchronous commands and worker routes back to the
  // main thread; `workers` runs the worker routes (file and archive work) and produces
  // streamed answers, so the main thread only dispatches. The program hands the pool over
  // and keeps no hold of its own on it, so that the pool ends with the bridge.
  Bridge(const BridgeTargets& targets, Dispatch dispatch, std::shared_ptr<TaskRunner> workers);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Main thread only; `respond` runs on the main thread, now or later.
  void handle(IpcRequest request, Respond respond);

  // Whether `route` takes its request body as it arrives (see handle_body) rather than
  // read whole. Main thread only.
  bool takes_body_as_it_arrives(std::string_view route) const;
  // Main thread only: starts such a route while its body still arrives through `body`,
  // which the transport fills (the route consumes it on a worker, so the main thread
  // goes on reading and answering meanwhile). Once the route has answered, or if it
  // never runs, `body` is abandoned.
  void handle_body(IpcRequest request, std::shared_ptr<BodyPipe> body, Respond respond);

  // The pool of the worker routes, for the transport to produce streamed answers on. Only
  // weakly: the bridge is the pool's one owner, so destroying the bridge stops and joins it
  // (its queued tasks dropped, its running ones returned) while the targets in
  // BridgeTargets, which outlive the bridge, are still there for them.
  std::weak_ptr<TaskRunner> workers() const { return workers_; }

  // Calls waiting for an asynchronous command's reply.
  std::size_t pending_calls() const;

 private:
  struct Pending;
  void invoke(const std::string& name, const IpcRequest& request, Respond respond);
  void run_on_worker(const RouteTable::SyncHandler& handler, IpcRequest request, Respond respond);
  void run_body_on_worker(const RouteTable::BodyHandler& handler, IpcRequest request,
                          std::shared_ptr<BodyPipe> body, Respond respond);
  // Keeps `respond` on the main thread; the returned number finds it again.
  std::uint64_t hold(Respond respond);

  const CommandTable* commands_;
  Dispatch dispatch_;
  std::shared_ptr<TaskRunner> workers_;
  RouteTable routes_;
  // Responders of calls in flight (asynchronous commands, worker routes), by call number.
  // Only the main thread touches it; workers carry just the number, so every responder is
  // released on the main thread.
  std::shared_ptr<Pending> pending_;
};

// The answer to a finished command call.
IpcResponse command_response(const std::string& name, const CommandReply& reply);

}  // namespace vantiro::desktop

#pragma once
// The native end of the page's bridge: routes each `__ipc/` call to the backend's command
// table or to one of the shell's facilities and answers it with a status, so no call is
// ever left pending. Unknown routes answer 404.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "commands/command_table.hpp"
#include "shell/deep_links.hpp"
#include "shell/desktop_services.hpp"
#include "shell/file_scope.hpp"
#include "shell/ipc_message.hpp"
#include "shell/route_table.hpp"
#include "shell/zip_store.hpp"

namespace vantiro::desktop {

// What the bridge reaches. A facility left null has no routes (its calls answer 404).
struct BridgeServices {
  const CommandTable* commands = nullptr;
  FileScope* scope = nullptr;
  ZipStore* zips = nullptr;
  ZipOpener* zip_opener = nullptr;
  FileDialogs* dialogs = nullptr;
  UrlOpener* opener = nullptr;
  Clipboard* clipboard = nullptr;
  DeepLinkQueue* deep_links = nullptr;
};

class Bridge {
 public:
  // `dispatch` brings the replies of asynchronous commands back to the main thread.
  Bridge(const BridgeServices& services, Dispatch dispatch);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Main thread only; `respond` runs on the main thread, now or later.
  void handle(const IpcRequest& request, Respond respond);

  // Calls waiting for an asynchronous command's reply.
  std::size_t pending_calls() const;

 private:
  struct Pending;
  void invoke(const std::string& name, const IpcRequest& request, Respond respond);

  const CommandTable* commands_;
  Dispatch dispatch_;
  RouteTable routes_;
  // Responders of calls in flight, by call number. Only the main thread touches it;
  // workers carry just the number, so every responder is released on the main thread.
  std::shared_ptr<Pending> pending_;
};

// The answer to a finished command call.
IpcResponse command_response(const std::string& name, const CommandReply& reply);

}  // namespace vantiro::desktop

#pragma once
// The bridge's routes by exact name ("fs/read_text"). Handlers run on the main thread and
// call `respond` exactly once, now or later (dialogs, asynchronous commands).
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "shell/ipc_message.hpp"

namespace vantiro::desktop {

class RouteTable {
 public:
  using Handler = std::function<void(const IpcRequest&, Respond)>;
  using SyncHandler = std::function<IpcResponse(const IpcRequest&)>;

  // A route registered twice is a programming error (std::logic_error).
  void add(std::string route, Handler handler);
  void add_sync(std::string route, SyncHandler handler);
  const Handler* find(std::string_view route) const;

 private:
  std::map<std::string, Handler, std::less<>> routes_;
};

}  // namespace vantiro::desktop

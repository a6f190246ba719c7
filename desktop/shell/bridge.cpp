#include "shell/bridge.hpp"

#include "shell/desktop_routes.hpp"
#include "shell/file_routes.hpp"
#include "shell/route_args.hpp"
#include "shell/zip_routes.hpp"

namespace vantiro::desktop {
namespace {

constexpr std::string_view kInvokePrefix = "invoke/";

}  // namespace

struct Bridge::Pending {
  std::map<std::uint64_t, Respond> calls;
  std::uint64_t next = 1;
};

IpcResponse command_response(const std::string& name, const CommandReply& reply) {
  switch (reply.status) {
    case CommandReply::Status::kOk:
      return IpcResponse::json(reply.value);
    case CommandReply::Status::kUnknownCommand:
      return IpcResponse::error(kStatusNotFound, "command not found: " + name);
    case CommandReply::Status::kBadArguments:
      return IpcResponse::error(kStatusBadArgument, reply.error);
    case CommandReply::Status::kFailed:
      break;
  }
  return IpcResponse::error(kStatusFailed, reply.error);
}

Bridge::Bridge(const BridgeServices& services, Dispatch dispatch)
    : commands_(services.commands),
      dispatch_(std::move(dispatch)),
      pending_(std::make_shared<Pending>()) {
  if (services.scope) {
    add_file_routes(routes_, *services.scope);
    if (services.dialogs)
      add_dialog_routes(routes_, *services.dialogs, *services.scope);
    if (services.zips && services.zip_opener) {
      add_zip_routes(routes_, *services.zips, *services.zip_opener, *services.scope);
    }
  }
  if (services.opener)
    add_opener_routes(routes_, *services.opener);
  if (services.clipboard)
    add_clipboard_routes(routes_, *services.clipboard);
  if (services.deep_links)
    add_event_routes(routes_, *services.deep_links);
}

Bridge::~Bridge() = default;

std::size_t Bridge::pending_calls() const {
  return pending_->calls.size();
}

void Bridge::handle(const IpcRequest& request, Respond respond) {
  const std::string_view route = request.route;
  if (route.starts_with(kInvokePrefix) && commands_) {
    return invoke(std::string(route.substr(kInvokePrefix.size())), request, std::move(respond));
  }
  if (const auto* handler = routes_.find(route))
    return (*handler)(request, std::move(respond));
  respond(IpcResponse::error(kStatusNotFound, "unknown bridge route: " + request.route));
}

void Bridge::invoke(const std::string& name, const IpcRequest& request, Respond respond) {
  auto args = route_args::object(request.body);
  if (!args)
    return respond(route_args::bad(args.error()));

  const std::uint64_t id = pending_->next++;
  pending_->calls.emplace(id, std::move(respond));
  std::weak_ptr<Pending> weak = pending_;
  commands_->invoke(name, *args, [dispatch = dispatch_, weak, id, name](CommandReply reply) {
    // Inline for synchronous commands, on a worker for the asynchronous ones: either way
    // the answer goes out from the main thread.
    dispatch([weak, id, name, reply = std::move(reply)]() {
      auto pending = weak.lock();
      if (!pending)
        return;
      auto it = pending->calls.find(id);
      if (it == pending->calls.end())
        return;
      Respond answer = std::move(it->second);
      pending->calls.erase(it);
      answer(command_response(name, reply));
    });
  });
}

}  // namespace vantiro::desktop

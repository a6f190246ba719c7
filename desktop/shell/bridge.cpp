/*
 * Takes a page call on the main thread, finds its command or route, and gets exactly one reply
 * back to its responder. Main-thread routes receive the responder itself. For commands and worker
 * routes it is stored under a number in Pending; the work carries that number and a weak pointer,
 * and dispatch brings the result back to Pending::answer on the main thread. Routes that consume a
 * body read it from a BodyPipe, which is abandoned when their task ends.
 */
#include "shell/bridge.hpp"

#include <stdexcept>
#include <utility>

#include "shell/desktop_routes.hpp"
#include "shell/file_routes.hpp"
#include "shell/route_args.hpp"
#include "shell/upload_routes.hpp"
#include "shell/zip_routes.hpp"

namespace vantiro::desktop {
namespace {

constexpr std::string_view kInvokePrefix = "invoke/";

// The consumer's hold on a body: when the task that consumes it ends, or is dropped with
// the pool, the body is abandoned, so the transport stops reading it.
struct BodyConsumer {
  explicit BodyConsumer(std::shared_ptr<BodyPipe> body) : pipe(std::move(body)) {}
  // Not copyable: a copy's destructor would abandon the pipe while the route still reads it.
  BodyConsumer(const BodyConsumer&) = delete;
  BodyConsumer& operator=(const BodyConsumer&) = delete;
  ~BodyConsumer() { pipe->abandon(); }

  std::shared_ptr<BodyPipe> pipe;
};

}  // namespace

struct Bridge::Pending {
  std::map<std::uint64_t, Respond> calls;
  std::uint64_t next = 1;

  // Main thread: answers the call `id` if it is still waiting.
  static void answer(const std::weak_ptr<Pending>& weak, std::uint64_t id, IpcResponse response) {
    // The lock fails once the bridge is gone, and the late reply is dropped. While it holds, the
    // local pointer keeps the table alive even if the responder destroys the bridge.
    auto pending = weak.lock();
    if (!pending)
      return;
    auto it = pending->calls.find(id);
    if (it == pending->calls.end())
      return;
    // The entry is removed before the responder runs, so the call no longer counts as pending and
    // the responder may start new calls.
    Respond respond = std::move(it->second);
    pending->calls.erase(it);
    respond(std::move(response));
  }
};

IpcResponse command_response(const std::string& name, const CommandReply& reply) {
  switch (reply.status) {
    case CommandReply::Status::kOk:
      return IpcResponse::json(reply.value);
    case CommandReply::Status::kUnknownCommand:
      return IpcResponse::error(kStatusNotFound, "command not found: " + name);
    case CommandReply::Status::kBadArguments:
      return IpcResponse::error(kStatusBadArgument, reply.error);
    // Leaves the switch for the shared failure answer below, which also covers a status value
    // outside the enum.
    case CommandReply::Status::kFailed:
      break;
  }
  return IpcResponse::error(kStatusFailed, reply.error);
}

Bridge::Bridge(const BridgeTargets& targets, Dispatch dispatch, std::shared_ptr<TaskRunner> workers)
    : commands_(targets.commands),
      dispatch_(std::move(dispatch)),
      workers_(std::move(workers)),
      pending_(std::make_shared<Pending>()) {
  // Both worker paths use workers_ without a null check, so a file service without a pool is
  // refused here rather than at its first call.
  if (targets.scope && !workers_)
    throw std::logic_error("the bridge's file service needs its worker pool");
  // Dialogs, archives and uploads all need the scope as well: with `dialogs` set but `scope` null,
  // "dialog/open" is not registered and answers 404.
  if (targets.scope) {
    add_file_routes(routes_, *targets.scope);
    if (targets.dialogs)
      add_dialog_routes(routes_, *targets.dialogs, *targets.scope);
    if (targets.zips && targets.zip_opener) {
      add_zip_routes(routes_, *targets.zips, *targets.zip_opener, *targets.scope);
    }
    if (targets.uploader)
      add_upload_routes(routes_, *targets.scope, *targets.uploader, targets.service_url);
  }
  if (targets.opener)
    add_opener_routes(routes_, *targets.opener);
  if (targets.clipboard)
    add_clipboard_routes(routes_, *targets.clipboard);
  if (targets.deep_links)
    add_event_routes(routes_, *targets.deep_links);
}

// Members are destroyed in reverse order, so pending_ goes before the bridge's hold on the pool.
// Replies from tasks still finishing then find no table, and responders still waiting are released
// without being called.
Bridge::~Bridge() = default;

std::size_t Bridge::pending_calls() const {
  return pending_->calls.size();
}

void Bridge::handle(IpcRequest request, Respond respond) {
  const std::string_view route = request.route;
  // The command name is what follows the prefix: "invoke/save" calls "save". Without a command
  // table such a route falls through to the ordinary lookup.
  if (route.starts_with(kInvokePrefix) && commands_) {
    return invoke(std::string(route.substr(kInvokePrefix.size())), request, std::move(respond));
  }
  const auto* found = routes_.find(route);
  if (!found)
    return respond(IpcResponse::error(kStatusNotFound, "unknown bridge route: " + request.route));
  switch (found->thread) {
    case RouteTable::Thread::kMain:
      return found->on_main(request, std::move(respond));
    case RouteTable::Thread::kWorker:
      return run_on_worker(found->worker, std::move(request), std::move(respond));
    case RouteTable::Thread::kWorkerBody:
      break;
  }
  // A body that has already been read whole goes to the route as one piece.
  auto body = BodyPipe::holding(std::exchange(request.body, {}));
  // The body was moved out of the request above, so the route finds it only in the pipe and it is
  // not held twice.
  run_body_on_worker(found->consumer, std::move(request), std::move(body), std::move(respond));
}

bool Bridge::takes_body_as_it_arrives(std::string_view route) const {
  const auto* found = routes_.find(route);
  return found && found->thread == RouteTable::Thread::kWorkerBody;
}

void Bridge::handle_body(IpcRequest request, std::shared_ptr<BodyPipe> body, Respond respond) {
  const auto* found = routes_.find(request.route);
  // The route is checked again because this call does not rely on takes_body_as_it_arrives having
  // been asked. Abandoning the body releases a producer that is waiting for room.
  if (!found || found->thread != RouteTable::Thread::kWorkerBody) {
    body->abandon();
    return respond(IpcResponse::error(kStatusNotFound, "unknown bridge route: " + request.route));
  }
  run_body_on_worker(found->consumer, std::move(request), std::move(body), std::move(respond));
}

std::uint64_t Bridge::hold(Respond respond) {
  // Numbers count up from 1 and are not reused, so a late reply cannot reach another call's
  // responder.
  const std::uint64_t id = pending_->next++;
  pending_->calls.emplace(id, std::move(respond));
  return id;
}

void Bridge::run_on_worker(const RouteTable::SyncHandler& handler, IpcRequest request,
                           Respond respond) {
  // The responder is stored before the task is posted, since the reply looks it up by number. Only
  // the weak pointer and the number travel to the worker.
  const std::uint64_t id = hold(std::move(respond));
  std::weak_ptr<Pending> weak = pending_;
  // The handler is copied: it reaches only facilities that outlive the pool.
  workers_->post([handler, request = std::move(request), dispatch = dispatch_, weak, id]() {
    IpcResponse response = handler(request);
    dispatch([weak, id, response = std::move(response)]() mutable {
      Pending::answer(weak, id, std::move(response));
    });
  });
}

void Bridge::run_body_on_worker(const RouteTable::BodyHandler& handler, IpcRequest request,
                                std::shared_ptr<BodyPipe> body, Respond respond) {
  const std::uint64_t id = hold(std::move(respond));
  std::weak_ptr<Pending> weak = pending_;
  // The task shares the consumer because it cannot be copied. If the pool drops the task before it
  // runs, releasing the last reference still abandons the pipe.
  auto consumer = std::make_shared<BodyConsumer>(std::move(body));
  workers_->post(
      [handler, request = std::move(request), consumer, dispatch = dispatch_, weak, id]() {
        IpcResponse response = handler(request, *consumer->pipe);
        // Abandoned before the reply is dispatched, so a route that stopped reading early does not
        // keep the producer waiting until the task object is destroyed. The destructor's second
        // abandon changes nothing.
        consumer->pipe->abandon();
        dispatch([weak, id, response = std::move(response)]() mutable {
          Pending::answer(weak, id, std::move(response));
        });
      });
}

void Bridge::invoke(const std::string& name, const IpcRequest& request, Respond respond) {
  // Unusable arguments are answered at once, before a number is taken, so no entry is left in
  // Pending.
  auto args = route_args::object(request.body);
  if (!args)
    return respond(route_args::bad(args.error()));

  // Must come before the command is invoked: a synchronous one may reply before invoke returns.
  const std::uint64_t id = hold(std::move(respond));
  std::weak_ptr<Pending> weak = pending_;
  commands_->invoke(name, *args, [dispatch = dispatch_, weak, id, name](CommandReply reply) {
    // Inline for synchronous commands, on a worker for the asynchronous ones: either way
    // the answer goes out from the main thread.
    dispatch([weak, id, name, reply = std::move(reply)]() {
      Pending::answer(weak, id, command_response(name, reply));
    });
  });
}

}  // namespace vantiro::desktop

/*
 * Keeps the routes in a map by name. Each way of adding one ends in `insert` with a `Route` whose
 * `thread` matches the single handler filled in, so `thread` tells a caller of `find` which
 * handler to use.
 */
#include "shell/route_table.hpp"

#include <stdexcept>

namespace vantiro::desktop {

void RouteTable::insert(std::string route, Route entry) {
  // Copied first because `route` is moved from before the error text needs it.
  const std::string name = route;
  if (!routes_.emplace(std::move(route), std::move(entry)).second) {
    throw std::logic_error("bridge route registered twice: " + name);
  }
}

void RouteTable::add(std::string route, Handler handler) {
  insert(std::move(route), Route{Thread::kMain, std::move(handler), {}, {}});
}

void RouteTable::add_sync(std::string route, SyncHandler handler) {
  add(std::move(route), [handler = std::move(handler)](const IpcRequest& request, Respond respond) {
    respond(handler(request));
  });
}

void RouteTable::add_worker(std::string route, SyncHandler handler) {
  insert(std::move(route), Route{Thread::kWorker, {}, std::move(handler), {}});
}

void RouteTable::add_worker_body(std::string route, BodyHandler handler) {
  insert(std::move(route), Route{Thread::kWorkerBody, {}, {}, std::move(handler)});
}

const RouteTable::Route* RouteTable::find(std::string_view route) const {
  auto it = routes_.find(route);
  return it == routes_.end() ? nullptr : &it->second;
}

}  // namespace vantiro::desktop

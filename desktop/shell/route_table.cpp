#include "shell/route_table.hpp"

#include <stdexcept>

namespace vantiro::desktop {

void RouteTable::add(std::string route, Handler handler) {
  const std::string name = route;
  if (!routes_.emplace(std::move(route), std::move(handler)).second) {
    throw std::logic_error("bridge route registered twice: " + name);
  }
}

void RouteTable::add_sync(std::string route, SyncHandler handler) {
  add(std::move(route), [handler = std::move(handler)](const IpcRequest& request, Respond respond) {
    respond(handler(request));
  });
}

const RouteTable::Handler* RouteTable::find(std::string_view route) const {
  auto it = routes_.find(route);
  return it == routes_.end() ? nullptr : &it->second;
}

}  // namespace vantiro::desktop

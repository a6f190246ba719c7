#include "shell/ipc_message.hpp"

namespace vantiro::desktop {

IpcResponse IpcResponse::json(const nlohmann::ordered_json& value) {
  // Text that is not valid UTF-8 (a file read as text) is answered with replacement
  // characters rather than failing the whole call.
  return {200, "application/json",
          value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

IpcResponse IpcResponse::bytes(std::string data) {
  return {200, "application/octet-stream", std::move(data)};
}

IpcResponse IpcResponse::stream(StreamBody body) {
  return {200, "application/octet-stream", std::move(body)};
}

IpcResponse IpcResponse::error(int status, const std::string& text) {
  return {status, "application/json",
          nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

IpcResponse unreadable_request(const std::string& reason) {
  return IpcResponse::error(kStatusBadArgument, "cannot read the request: " + reason);
}

}  // namespace vantiro::desktop

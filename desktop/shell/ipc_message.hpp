#pragma once
// One call of the page over the app scheme's `__ipc/` routes and its answer. The transport
// (platform/linux/gtk/) fills an IpcRequest from the webview's request and turns the
// IpcResponse back into an HTTP-like answer; everything between is portable.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

namespace vantiro::desktop {

struct IpcRequest {
  std::string route;                         // the path after "__ipc/", e.g. "fs/read_text"
  std::map<std::string, std::string> query;  // decoded query parameters
  std::string body;                          // the raw request body
};

// A file streamed from disk as the answer (large reads never sit in memory whole).
struct FileBody {
  std::string path;
  std::uint64_t size = 0;
};

struct IpcResponse {
  int status = 200;
  std::string content_type = "application/json";
  std::variant<std::string, FileBody> body;

  static IpcResponse json(const nlohmann::ordered_json& value);
  static IpcResponse bytes(std::string data);
  static IpcResponse file(FileBody file);
  // 4xx answer whose body is the error text as one JSON string.
  static IpcResponse error(int status, const std::string& text);
};

// Status codes of refused or failed calls.
inline constexpr int kStatusBadArgument = 400;
inline constexpr int kStatusOutsideScope = 403;
inline constexpr int kStatusNotFound = 404;
inline constexpr int kStatusFailed = 422;

// Hands the answer back to the transport. Called exactly once, on the main thread.
using Respond = std::function<void(IpcResponse)>;

// Runs a task on the main thread (the one way onto it); callable from any thread.
using Dispatch = std::function<void(std::function<void()>)>;

}  // namespace vantiro::desktop

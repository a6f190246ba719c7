#pragma once
// One call of the page over the app scheme's `__ipc/` routes and its answer. The transport
// (app/linux/gtk/) fills an IpcRequest from the webview's request and turns the
// IpcResponse back into an HTTP-like answer; everything between is portable.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "vantiro/result.hpp"

namespace vantiro::desktop {

struct IpcRequest {
  std::string route;                         // the path after "__ipc/", e.g. "fs/read_text"
  std::map<std::string, std::string> query;  // decoded query parameters
  std::string body;                          // the raw request body
};

// Takes one piece of a streamed answer; false once the reader has gone (stop producing).
using ChunkSink = std::function<bool(std::string_view)>;

// The size of a streamed answer whose length nobody knows before its end.
inline constexpr std::uint64_t kUnsizedStream = UINT64_MAX;

// An answer produced piece by piece while the page reads it, so a large answer (a file
// from disk) never sits in memory whole. `size` is announced up front (or kUnsizedStream);
// `produce` runs once, on a worker thread, and hands the sink at most `size` bytes. An
// error once the answer has begun cuts it short.
struct StreamBody {
  std::uint64_t size = 0;
  std::function<Status(const ChunkSink&)> produce;
};

// One more header of an answer. Names and values are written by the shell's own code,
// never taken from a request, so the transport adds them as they are.
struct IpcHeader {
  std::string name;
  std::string value;
};

struct IpcResponse {
  int status = 200;
  std::string content_type = "application/json";
  std::variant<std::string, StreamBody> body;
  // Besides Content-Type, Content-Length and Cache-Control, which the transport sets.
  std::vector<IpcHeader> headers = {};

  static IpcResponse json(const nlohmann::ordered_json& value);
  static IpcResponse bytes(std::string data);
  static IpcResponse stream(StreamBody body);
  // 4xx answer whose body is the error text as one JSON string.
  static IpcResponse error(int status, const std::string& text);
};

// The answer to a call whose request body could not be read (`reason`: the transport's text).
IpcResponse unreadable_request(const std::string& reason);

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

#include "shell/file_routes.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "shell/base64.hpp"
#include "shell/file_ops.hpp"
#include "shell/mp4_skim.hpp"
#include "shell/replacing_file.hpp"
#include "shell/route_args.hpp"

namespace vantiro::desktop {
namespace {

using route_args::Json;
namespace fs = std::filesystem;

// A streamed file goes out in pieces of this size (the most it holds in memory).
constexpr std::size_t kStreamPiece = 256 * 1024;

// An hour of recording has about 3 MB of boxes besides its media data.
constexpr std::uint64_t kMaxMp4Boxes = 32 * 1024 * 1024;

IpcResponse failed(const std::string& text) {
  return IpcResponse::error(kStatusFailed, text);
}
IpcResponse outside(const std::string& text) {
  return IpcResponse::error(kStatusOutsideScope, text);
}
IpcResponse done() {
  return IpcResponse::json(nullptr);
}

// Parses {"path": ...}, resolves it and runs `operation` on the resolved path.
template <typename Operation>
RouteTable::SyncHandler with_path(FileScope& scope, Operation operation,
                                  FileScope::LastLink last = FileScope::LastLink::kFollow) {
  return [&scope, operation, last](const IpcRequest& request) -> IpcResponse {
    auto args = route_args::object(request.body);
    if (!args)
      return route_args::bad(args.error());
    auto path = route_args::string(*args, "path");
    if (!path)
      return route_args::bad(path.error());
    auto resolved = scope.resolve(*path, last);
    if (!resolved)
      return outside(resolved.error());
    return operation(*args, *resolved);
  };
}

IpcResponse from_status(const Status& status) {
  return status ? done() : failed(status.error());
}

// The bytes [offset, offset + length) of the file, cut at its end (`length` missing: to
// the end), with the whole file's size and version: the page reads a large file as a
// sequence of such ranges and checks that all of them come from one content.
IpcResponse read_range(file_ops::OpenedFile file, std::uint64_t offset,
                       std::optional<std::uint64_t> length) {
  const std::uint64_t start = std::min(offset, file.size);
  const std::uint64_t count = std::min(length.value_or(file.size), file.size - start);
  IpcResponse response = IpcResponse::stream(
      {count, [fd = file.fd, start, count](const ChunkSink& sink) {
         return file_ops::read_pieces(fd->get(), start, count, kStreamPiece, sink);
       }});
  response.headers = {{"X-File-Size", std::to_string(file.size)},
                      {"X-File-Version", std::move(file.version)}};
  return response;
}

// The routes' bodies, each on a path the scope has resolved.

IpcResponse exists_route(const Json&, const fs::path& path) {
  return IpcResponse::json(file_ops::exists(path));
}

IpcResponse read_text_route(const Json&, const fs::path& path) {
  auto text = file_ops::read_all(path);
  return text ? IpcResponse::json(*text) : failed(text.error());
}

IpcResponse read_bytes_route(const Json& args, const fs::path& path) {
  auto offset = route_args::optional_count(args, "offset");
  if (!offset)
    return route_args::bad(offset.error());
  auto length = route_args::optional_count(args, "length");
  if (!length)
    return route_args::bad(length.error());
  auto file = file_ops::open_regular(path);
  if (!file)
    return failed(file.error());
  return read_range(std::move(file).value(), offset->value_or(0), *length);
}

// A recording's size and its boxes without the media data, for the page's length reader.
// It reads the boxes at the fragment starts only, not the file.
IpcResponse mp4_boxes_route(const Json&, const fs::path& path) {
  auto skim = skim_mp4(path, kMaxMp4Boxes);
  if (!skim)
    return failed(skim.error());
  return IpcResponse::json(Json{{"size", skim->size}, {"boxes", base64_encode(skim->boxes)}});
}

IpcResponse write_text_route(const Json& args, const fs::path& path) {
  auto text = route_args::string(args, "text");
  if (!text)
    return route_args::bad(text.error());
  return from_status(file_ops::write_all(path, *text));
}

// The body is written as it arrives, beside the file, which takes the new content only
// once all of it is there: a body cut off or a full disk leaves the old file as it was.
IpcResponse write_bytes_route(FileScope& scope, const IpcRequest& request, BodyPipe& body) {
  auto it = request.query.find("path");
  if (it == request.query.end())
    return route_args::bad("invalid argument `path`: expected a string");
  auto resolved = scope.resolve(it->second);
  if (!resolved)
    return outside(resolved.error());
  auto file = ReplacingFile::open(*resolved);
  if (!file)
    return failed(file.error());
  for (;;) {
    auto piece = body.next();
    if (!piece)
      return unreadable_request(piece.error());
    if (!*piece)
      break;
    if (Status wrote = file->write(**piece); !wrote)
      return failed(wrote.error());
    body.give_back(std::move(**piece));
  }
  return from_status(file->commit());
}

IpcResponse mkdir_route(const Json&, const fs::path& path) {
  return from_status(file_ops::make_dirs(path));
}

IpcResponse list_route(const Json&, const fs::path& path) {
  auto entries = file_ops::list(path);
  if (!entries)
    return failed(entries.error());
  Json list = Json::array();
  for (const auto& entry : *entries) {
    list.push_back({{"name", entry.name}, {"is_dir", entry.is_dir}});
  }
  return IpcResponse::json(list);
}

IpcResponse remove_route(const Json& args, const fs::path& path) {
  auto recursive = route_args::boolean(args, "recursive", false);
  if (!recursive)
    return route_args::bad(recursive.error());
  return from_status(file_ops::remove(path, *recursive));
}

}  // namespace

void add_file_routes(RouteTable& routes, FileScope& scope) {
  routes.add_worker("fs/exists", with_path(scope, &exists_route));
  routes.add_worker("fs/read_text", with_path(scope, &read_text_route));
  routes.add_worker("fs/read_bytes", with_path(scope, &read_bytes_route));
  routes.add_sync("fs/mp4_boxes", with_path(scope, &mp4_boxes_route));
  routes.add_worker("fs/write_text", with_path(scope, &write_text_route));
  routes.add_worker_body("fs/write_bytes", [&scope](const IpcRequest& request, BodyPipe& body) {
    return write_bytes_route(scope, request, body);
  });
  routes.add_worker("fs/mkdir", with_path(scope, &mkdir_route));
  routes.add_worker("fs/list", with_path(scope, &list_route));
  // A link is removed itself, never what it points to.
  routes.add_worker("fs/remove", with_path(scope, &remove_route, FileScope::LastLink::kKeep));
  routes.add_sync("fs/home",
                  [&scope](const IpcRequest&) { return IpcResponse::json(scope.home()); });
}

}  // namespace vantiro::desktop

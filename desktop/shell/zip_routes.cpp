/*
 * Connects the page's requests to the archive store. Opening yields a handle and a list of entry
 * names, and reading and closing then name that handle. Arguments are checked one by one before
 * the store is called, and the first bad one ends the request.
 */
#include "shell/zip_routes.hpp"

#include "shell/base64.hpp"
#include "shell/route_args.hpp"

namespace vantiro::desktop {
namespace {

IpcResponse failed(const std::string& text) {
  return IpcResponse::error(kStatusFailed, text);
}

}  // namespace

// The handlers keep references to the store, the opener and the scope, so all three must outlive
// the route table.
void add_zip_routes(RouteTable& routes, ZipStore& store, ZipOpener& opener,
                    const FileScope& scope) {
  routes.add_sync("zip/open", [&store, &opener, &scope](const IpcRequest& request) {
    // A Result has to hold something from the start; each branch below replaces this error or
    // returns.
    Result<std::unique_ptr<ZipArchive>> archive = make_error("");
    // A path wins over a body: when both are sent, the body is ignored.
    if (auto it = request.query.find("path"); it != request.query.end()) {
      auto resolved = scope.resolve(it->second);
      if (!resolved)
        return IpcResponse::error(kStatusOutsideScope, resolved.error());
      // Opens the path the scope resolved, not the text the page sent.
      archive = opener.open_file(resolved->string());
    } else if (!request.body.empty()) {
      archive = opener.open_bytes(request.body);
    } else {
      return route_args::bad("zip/open needs the archive's bytes or ?path=");
    }
    if (!archive)
      return failed(archive.error());
    auto opened = store.add(std::move(archive).value());
    return IpcResponse::json({{"handle", opened.handle}, {"entries", opened.entries}});
  });

  routes.add_sync("zip/read", [&store](const IpcRequest& request) {
    auto args = route_args::object(request.body);
    if (!args)
      return route_args::bad(args.error());
    auto handle = route_args::integer(*args, "handle");
    if (!handle)
      return route_args::bad(handle.error());
    auto entry = route_args::string(*args, "entry");
    if (!entry)
      return route_args::bad(entry.error());
    auto as = route_args::string(*args, "as");
    // A missing `as` and an unknown one get the same answer; there is no default form.
    if (!as || (*as != "text" && *as != "base64" && *as != "bytes")) {
      return route_args::bad("invalid argument `as`: expected \"text\", \"base64\" or \"bytes\"");
    }
    // The store refuses such names too, but its refusal would be answered as a failed read instead
    // of a bad argument.
    if (!is_safe_zip_entry_name(*entry))
      return route_args::bad("unsafe entry name: " + *entry);
    auto data = store.read(*handle, *entry);
    if (!data)
      return failed(data.error());
    if (*as == "bytes")
      return IpcResponse::bytes(std::move(data).value());
    if (*as == "base64")
      return IpcResponse::json(base64_encode(*data));
    return IpcResponse::json(*data);
  });

  routes.add_sync("zip/close", [&store](const IpcRequest& request) {
    auto args = route_args::object(request.body);
    if (!args)
      return route_args::bad(args.error());
    auto handle = route_args::integer(*args, "handle");
    if (!handle)
      return route_args::bad(handle.error());
    // Closing the same handle a second time ends here.
    if (!store.close(*handle))
      return failed("unknown archive handle");
    return IpcResponse::json(nullptr);
  });
}

}  // namespace vantiro::desktop

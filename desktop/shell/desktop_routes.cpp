/*
 * Registers the routes for dialogs, links, the clipboard and page events. Each handler parses the
 * JSON body, answers a bad-argument error before touching its facility, then turns the facility's
 * result into a reply; the PNG route takes raw bytes instead. The handlers keep references to the
 * facilities, which must outlive the route table. Dialogs answer later through a callback, the
 * others when their handler returns.
 */
#include "shell/desktop_routes.hpp"

#include <algorithm>
#include <cctype>

#include "shell/route_args.hpp"
#include "shell/url_policy.hpp"

namespace vantiro::desktop {
namespace {

using route_args::Json;

// Accepts 1 to 16 letters or digits: "mp4" passes, while ".mp4" and "tar.gz" fail on the dot. The
// lambda takes unsigned char because isalnum is undefined for negative values.
bool plain_extension(const std::string& extension) {
  return !extension.empty() && extension.size() <= 16 &&
         std::all_of(extension.begin(), extension.end(),
                     [](unsigned char c) { return std::isalnum(c) != 0; });
}

// Builds the request completely or returns the first error, so one bad filter means no dialog is
// shown. The title and filters may be left out; a save dialog must have `default_name`, and an
// open dialog ignores it.
Result<DialogRequest> dialog_request(const std::string& body, DialogRequest::Kind kind) {
  auto args = route_args::object(body);
  if (!args)
    return make_error(args.error());
  DialogRequest request;
  request.kind = kind;
  if (args->contains("title")) {
    auto title = route_args::string(*args, "title");
    if (!title)
      return make_error(title.error());
    request.title = *title;
  }
  if (kind == DialogRequest::Kind::kSave) {
    auto name = route_args::string(*args, "default_name");
    if (!name)
      return make_error(name.error());
    // A slash would let the page suggest a folder as well as a name: "a.mp4" is accepted,
    // "videos/a.mp4" is not.
    if (name->find('/') != std::string::npos) {
      return make_error("invalid argument `default_name`: a file name, not a path");
    }
    request.default_name = *name;
  }
  const Json filters = args->value("filters", Json::array());
  if (!filters.is_array())
    return make_error("invalid argument `filters`: expected an array");
  for (const auto& item : filters) {
    FileFilter filter;
    // is_object is tested first because value() may only be used on an object. A missing field
    // reads as null and so fails the same type check as one of the wrong type; an empty
    // `extensions` array passes.
    if (!item.is_object() || !item.value("name", Json()).is_string() ||
        !item.value("extensions", Json()).is_array()) {
      return make_error("invalid argument `filters`: each needs a name and extensions");
    }
    filter.name = item["name"].get<std::string>();
    for (const auto& extension : item["extensions"]) {
      if (!extension.is_string() || !plain_extension(extension.get<std::string>())) {
        return make_error("invalid argument `filters`: extensions are letters and digits");
      }
      filter.extensions.push_back(extension.get<std::string>());
    }
    request.filters.push_back(std::move(filter));
  }
  return request;
}

void add_dialog(RouteTable& routes, const char* route, DialogRequest::Kind kind,
                FileDialogs& dialogs, FileScope& scope) {
  // `kind` is copied into the handler, while the dialogs and the scope are held by reference.
  routes.add(route, [&dialogs, &scope, kind](const IpcRequest& request, Respond respond) {
    auto parsed = dialog_request(request.body, kind);
    if (!parsed)
      return respond(route_args::bad(parsed.error()));
    // show returns before the user has chosen, so the responder moves into the callback and the
    // call stays open until then.
    dialogs.show(*parsed, [&scope, respond = std::move(respond)](std::optional<std::string> path) {
      // Cancelling is a normal outcome: the page gets null, not an error.
      if (!path)
        return respond(IpcResponse::json(nullptr));
      // The scope is widened before the path is sent, so the page can use the file as soon as it
      // has the answer.
      scope.allow_file(*path);
      respond(IpcResponse::json(*path));
    });
  });
}

}  // namespace

void add_dialog_routes(RouteTable& routes, FileDialogs& dialogs, FileScope& scope) {
  add_dialog(routes, "dialog/open", DialogRequest::Kind::kOpen, dialogs, scope);
  add_dialog(routes, "dialog/save", DialogRequest::Kind::kSave, dialogs, scope);
}

void add_opener_routes(RouteTable& routes, UrlOpener& opener) {
  routes.add_sync("open_url", [&opener](const IpcRequest& request) {
    auto args = route_args::object(request.body);
    if (!args)
      return route_args::bad(args.error());
    auto url = route_args::string(*args, "url");
    if (!url)
      return route_args::bad(url.error());
    // The opener expects a URL that is already checked, so this must come before open. A refused
    // URL answers as a bad argument, a failed opening as kStatusFailed.
    if (Status allowed = check_external_url(*url); !allowed)
      return route_args::bad(allowed.error());
    Status opened = opener.open(*url);
    return opened ? IpcResponse::json(nullptr) : IpcResponse::error(kStatusFailed, opened.error());
  });
}

void add_clipboard_routes(RouteTable& routes, Clipboard& clipboard) {
  routes.add_sync("clipboard/text", [&clipboard](const IpcRequest& request) {
    auto args = route_args::object(request.body);
    if (!args)
      return route_args::bad(args.error());
    auto text = route_args::string(*args, "text");
    if (!text)
      return route_args::bad(text.error());
    Status copied = clipboard.set_text(*text);
    return copied ? IpcResponse::json(nullptr) : IpcResponse::error(kStatusFailed, copied.error());
  });
  routes.add_sync("clipboard/png", [&clipboard](const IpcRequest& request) {
    // The body is the image itself, not JSON. Only emptiness is checked here; data that is not a
    // PNG comes back as set_png's error.
    if (request.body.empty())
      return route_args::bad("clipboard/png needs the image's bytes");
    Status copied = clipboard.set_png(request.body);
    return copied ? IpcResponse::json(nullptr) : IpcResponse::error(kStatusFailed, copied.error());
  });
}

void add_event_routes(RouteTable& routes, DeepLinkQueue& deep_links) {
  // An event other than "deep-link" also answers null. For "deep-link", page_ready passes the held
  // links to the queue's emitter before this reply is returned, and a repeated call while the page
  // is ready does nothing.
  routes.add_sync("events/ready", [&deep_links](const IpcRequest& request) {
    auto args = route_args::object(request.body);
    if (!args)
      return route_args::bad(args.error());
    auto event = route_args::string(*args, "event");
    if (!event)
      return route_args::bad(event.error());
    // Only the deep-link event is held for the page; other events need no hand-shake.
    if (*event == "deep-link")
      deep_links.page_ready();
    return IpcResponse::json(nullptr);
  });
}

}  // namespace vantiro::desktop

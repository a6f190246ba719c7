#pragma once
// Routes of the desktop facilities: "dialog/open", "dialog/save", "open_url",
// "clipboard/text", "clipboard/png" and "events/ready".
#include "shell/clipboard.hpp"
#include "shell/deep_links.hpp"
#include "shell/file_dialogs.hpp"
#include "shell/file_scope.hpp"
#include "shell/route_table.hpp"
#include "shell/url_opener.hpp"

namespace vantiro::desktop {

// A file chosen in a dialog joins the file scope, so the page can read or write it.
void add_dialog_routes(RouteTable& routes, FileDialogs& dialogs, FileScope& scope);
void add_opener_routes(RouteTable& routes, UrlOpener& opener);
void add_clipboard_routes(RouteTable& routes, Clipboard& clipboard);
void add_event_routes(RouteTable& routes, DeepLinkQueue& deep_links);

}  // namespace vantiro::desktop

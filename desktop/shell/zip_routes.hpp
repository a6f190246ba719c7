#pragma once
// Routes of the ZIP reader: "zip/open" (raw archive bytes, or ?path= inside the file
// scope), "zip/read" (as "text", "base64" or "bytes"), "zip/close".
#include "shell/file_scope.hpp"
#include "shell/route_table.hpp"
#include "shell/zip_store.hpp"

namespace vantiro::desktop {

void add_zip_routes(RouteTable& routes, ZipStore& store, ZipOpener& opener, const FileScope& scope);

}  // namespace vantiro::desktop

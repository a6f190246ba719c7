#pragma once
// Routes of the file service: "fs/exists", "fs/read_text", "fs/read_bytes", "fs/mp4_boxes",
// "fs/write_text", "fs/write_bytes", "fs/mkdir", "fs/list", "fs/remove", "fs/home".
// Every path goes through the FileScope first (403 when it leads outside).
#include "shell/file_scope.hpp"
#include "shell/route_table.hpp"

namespace vantiro::desktop {

void add_file_routes(RouteTable& routes, FileScope& scope);

}  // namespace vantiro::desktop

#pragma once
// The route "service/upload": the desktop sends a file on disk to the deck service for the
// page, which gets the transfer's progress and the service's answer as a stream of records
// (shell/upload_records.hpp) and ends the upload by dropping that stream.
//
// Request (JSON): {"url", "path", "file_name", "file_type", "fields": [[name, value], ...],
// "api_key"}. The file is checked by the FileScope like every file route (403 when it
// leads outside); `url` must be the deck service's own base URL followed by a path (400
// otherwise): the page cannot send a file, or its key, anywhere else. Line breaks in the
// fields' values go out as CR LF, as the webview's FormData sends them.
#include <string>
#include <string_view>

#include "shell/file_scope.hpp"
#include "shell/route_table.hpp"
#include "shell/service_upload.hpp"
#include "vantiro/result.hpp"

namespace vantiro::desktop {

// `service_url` is the deck service's base URL from the desktop's own configuration.
void add_upload_routes(RouteTable& routes, FileScope& scope, ServiceUploader& uploader,
                       std::string service_url);

// `url` when it is `service_url` (trailing "/" aside) followed by a plain path: "/" and
// letters, digits, "-", "_", "." and "~", with no empty, "." or ".." segment.
Result<std::string> check_service_address(std::string_view service_url, std::string_view url);

}  // namespace vantiro::desktop

#pragma once
// Text put into the service's own HTML pages. Pure; any thread.
#include <string>
#include <string_view>

namespace vantiro::service {

// Escapes text for HTML character data and quoted attribute values alike: &, <, >, " and
// ' become character references.
std::string html_escape(std::string_view text);

}  // namespace vantiro::service

#pragma once
// Which URLs leave the app: the opener hands only http, https, mailto and tel URLs to the
// system, and only "vantiro:" URLs are delivered to the page as deep links.
#include <string>
#include <string_view>

#include "vantiro/result.hpp"

namespace vantiro::desktop {

// The URL's scheme in lower case, or "" when it has none.
std::string url_scheme(std::string_view url);

// Refuses other schemes, URLs with whitespace or control characters, and http(s) URLs
// without a host. The error names the scheme, never the whole URL.
Status check_external_url(std::string_view url);

bool is_deep_link(std::string_view url);

// The webview allowlist pattern for a service's origin, any port: "http://127.0.0.1:8787"
// gives "http://127.0.0.1/*". Empty when `url` is not an http(s) URL with a host.
std::string origin_pattern(std::string_view url);

}  // namespace vantiro::desktop

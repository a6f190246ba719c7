// Which URLs leave the app (check_external_url), which are deep links, and the service
// origin's allowlist pattern, on any text. Each answer is checked against what the
// policy promises, and a refusal's text may name the scheme but never carry the URL.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/url_policy.hpp"
#include "support/fuzz_check.hpp"

namespace {

using vantiro::fuzz::check;

// Bytes are compared as unsigned char: as signed ones, UTF-8 bytes from 0x80 up would be negative
// and count as control characters.
bool has_control_or_space(std::string_view text) {
  for (unsigned char c : text) {
    if (c <= 0x20 || c == 0x7f)
      return true;
  }
  return false;
}

// The prefix must already be in lower case, since only the text is folded; a capital in the prefix
// never matches. Folding covers A to Z alone, so the locale plays no part.
bool starts_with_ignoring_case(std::string_view text, std::string_view lower_prefix) {
  if (text.size() < lower_prefix.size())
    return false;
  for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
    const char c =
        text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != lower_prefix[i])
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view url(reinterpret_cast<const char*>(data), size);
  const std::string scheme = vantiro::desktop::url_scheme(url);
  if (!scheme.empty()) {
    check(starts_with_ignoring_case(url, scheme) && url.size() > scheme.size() &&
              url[scheme.size()] == ':',
          "the scheme is the URL's own, before its first colon");
    for (char c : scheme)
      check(!(c >= 'A' && c <= 'Z'), "the scheme is in lower case");
  }

  const auto external = vantiro::desktop::check_external_url(url);
  if (external) {
    check(scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel",
          "only http, https, mailto and tel URLs leave the app");
    check(!has_control_or_space(url), "a URL that leaves holds no space or control character");
    if (scheme == "http" || scheme == "https") {
      const std::string_view rest = url.substr(scheme.size() + 1);
      check(rest.starts_with("//") && rest.size() > 2 && rest[2] != '/',
            "an http(s) URL that leaves has a host");
    }
  } else {
    // Comparing with the complete texts is what shows that no part of the URL slipped in, so a
    // refusal added or reworded in the policy must be changed here too.
    const std::string& why = external.error();
    const bool known_text =
        why == "URL contains whitespace or control characters" || why == "URL has no host" ||
        why == "URL is empty after its scheme" ||
        why == "URL scheme not allowed: " + (scheme.empty() ? std::string("(none)") : scheme);
    check(known_text, "a refusal names at most the scheme, never the URL");
  }

  if (vantiro::desktop::is_deep_link(url)) {
    check(scheme == "vantiro", "a deep link has the vantiro scheme");
    // Unlike has_control_or_space, this lets a plain space (0x20) through.
    for (unsigned char c : url)
      check(c >= 0x20 && c != 0x7f, "a deep link holds no control character");
  }

  const std::string pattern = vantiro::desktop::origin_pattern(url);
  if (!pattern.empty()) {
    check(scheme == "http" || scheme == "https", "an origin is http or https");
    const std::string head = scheme + "://";
    check(pattern.starts_with(head) && pattern.ends_with("/*") && pattern.size() > head.size() + 2,
          "a pattern is scheme://host/*");
    const std::string_view host =
        std::string_view(pattern).substr(head.size(), pattern.size() - head.size() - 2);
    check(host.find('*') == std::string_view::npos && !has_control_or_space(host),
          "a pattern's host holds no wildcard, space or control character");
    // A host in brackets, the form of an IPv6 address, is exempt from this test but not from the
    // one above.
    check(host.find_first_of("/?#@") == std::string_view::npos ||
              (host.starts_with("[") && host.ends_with("]")),
          "a pattern's host is only the host, no path, query or user");
  }
  return 0;
}

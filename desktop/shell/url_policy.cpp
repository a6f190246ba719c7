/*
 * Judges a URL by its text alone, without decoding or normalising it. Each function compares the
 * lowercased scheme, which is empty when missing or malformed, so such a URL is turned away at the
 * same test as a foreign scheme.
 */
#include "shell/url_policy.hpp"

#include <array>
#include <cctype>

namespace vantiro::desktop {

std::string url_scheme(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0)
    return "";
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    // The character tests are undefined for negative values, which a plain char may hold for bytes
    // from 0x80 up.
    const unsigned char c = static_cast<unsigned char>(url[i]);
    const bool ok =
        std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
    if (!ok)
      return "";
    scheme += static_cast<char>(std::tolower(c));
  }
  return scheme;
}

Status check_external_url(std::string_view url) {
  // Unsigned, so bytes from 0x80 up pass; as negative signed chars they would count as control
  // characters.
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f)
      return make_error("URL contains whitespace or control characters");
  }
  const std::string scheme = url_scheme(url);
  static constexpr std::array<std::string_view, 4> kAllowed = {"http", "https", "mailto", "tel"};
  bool allowed = false;
  for (auto name : kAllowed)
    allowed = allowed || scheme == name;
  if (!allowed) {
    return make_error("URL scheme not allowed: " +
                      (scheme.empty() ? std::string("(none)") : scheme));
  }
  if (scheme == "http" || scheme == "https") {
    const std::string_view rest = url.substr(scheme.size() + 1);
    if (rest.size() < 3 || rest.substr(0, 2) != "//" || rest[2] == '/') {
      return make_error("URL has no host");
    }
  }
  // Catches a bare "mailto:", whose 7 characters are the scheme's 6 plus the colon.
  if (url.size() == scheme.size() + 1)
    return make_error("URL is empty after its scheme");
  return {};
}

bool is_deep_link(std::string_view url) {
  if (url_scheme(url) != "vantiro")
    return false;
  for (unsigned char c : url) {
    // A space passes here, unlike in check_external_url.
    if (c < 0x20 || c == 0x7f)
      return false;
  }
  return true;
}

std::string origin_pattern(std::string_view url) {
  const std::string scheme = url_scheme(url);
  if (scheme != "http" && scheme != "https")
    return "";
  std::string_view rest = url.substr(scheme.size() + 1);
  if (!rest.starts_with("//"))
    return "";
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  std::string_view host = authority;
  if (host.starts_with("[")) {
    // Without a closing bracket, npos + 1 wraps to 0, so the host comes out empty and is refused
    // below.
    host = host.substr(0, host.find(']') + 1);  // an IPv6 literal keeps its brackets
  } else {
    host = host.substr(0, host.find(':'));
  }
  if (host.empty() || host == "[")
    return "";
  for (unsigned char c : host) {
    if (c <= 0x20 || c == '*' || c == 0x7f)
      return "";
  }
  return scheme + "://" + std::string(host) + "/*";
}

}  // namespace vantiro::desktop

/*
 * Builds the JavaScript text that runs in the page. Strings are spliced in through `js_string`,
 * which supplies the quotes and escapes, so a quote or line break in a value cannot end its
 * literal early.
 */
#include "shell/page_script.hpp"

namespace vantiro::desktop {
namespace {

constexpr std::string_view kServiceUrlMarker = "__VANTIRO_SERVICE_URL__";

std::string js_string(std::string_view text) {
  // JSON strings are JavaScript string literals; replacing invalid UTF-8 keeps it so.
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string bridge_client_script(std::string_view client_source, std::string_view service_url) {
  std::string script(client_source);
  const std::string value = js_string(service_url);
  // The search resumes after the text just put in; starting again at `at` would loop forever on a
  // URL that contains the marker itself.
  for (std::size_t at = script.find(kServiceUrlMarker); at != std::string::npos;
       at = script.find(kServiceUrlMarker, at + value.size())) {
    script.replace(at, kServiceUrlMarker.size(), value);
  }
  return script;
}

std::string event_script(std::string_view name, const nlohmann::json& payload) {
  return "window.__vantiro_emit && window.__vantiro_emit(" + js_string(name) + ", " +
         payload.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ");";
}

std::string set_hash_script(std::string_view hash) {
  return "window.location.hash = " + js_string(hash) + ";";
}

}  // namespace vantiro::desktop

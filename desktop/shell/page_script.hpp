#pragma once
// Scripts the native side runs in the page.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vantiro::desktop {

// The script injected at document start: the bridge client (`bridge.js`) with the deck
// service's base URL filled in.
std::string bridge_client_script(std::string_view client_source, std::string_view service_url);

// Hands one event to the page's listeners; harmless before the client has loaded.
std::string event_script(std::string_view name, const nlohmann::json& payload);

// Sets the page's location hash (tray menu).
std::string set_hash_script(std::string_view hash);

}  // namespace vantiro::desktop

#pragma once
// The program's fixed configuration: the window, the product, the build settings.
#include <string>
#include <string_view>

#include "platform/window_config.hpp"

namespace vantiro::desktop {

struct AppConfig {
  std::string app_id;       // build setting VANTIRO_APP_ID
  std::string service_url;  // build setting VANTIRO_SERVICE_URL
  std::string_view product = "Vantiro";
  std::string_view version;  // the project's version
  WindowConfig window;
};

}  // namespace vantiro::desktop

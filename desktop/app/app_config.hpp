#pragma once
// The program's fixed configuration: the window, the product, the build settings.
#include <string>
#include <string_view>

namespace vantiro::desktop {

struct WindowConfig {
  std::string_view label = "main";
  std::string_view title = "Vantiro";
  int width = 1100;
  int height = 720;
  int min_width = 800;
  int min_height = 550;
};

struct AppConfig {
  std::string app_id;       // build setting VANTIRO_APP_ID
  std::string service_url;  // build setting VANTIRO_SERVICE_URL
  std::string_view product = "Vantiro";
  std::string_view version = "0.1.0";
  WindowConfig window;
};

}  // namespace vantiro::desktop

#pragma once
// The window "main" as every platform's window program builds it.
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

}  // namespace vantiro::desktop

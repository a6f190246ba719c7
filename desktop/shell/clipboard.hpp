#pragma once
// The desktop's clipboard, as the bridge's clipboard routes use it. The program supplies it
// (app/linux/gtk/: GTK); tests use fakes. Main thread only.
#include <string>

#include "vantiro/result.hpp"

namespace vantiro::desktop {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual Status set_text(const std::string& text) = 0;
  // Fails with the decoder's text when `png` is not a PNG image.
  virtual Status set_png(const std::string& png) = 0;
};

}  // namespace vantiro::desktop

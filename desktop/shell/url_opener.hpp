#pragma once
// The system's default handler for a URL (the browser, the file manager), as the bridge's
// opener route and the window's links use it. The program supplies it (app/linux/gtk/:
// GIO); tests use fakes. Main thread only.
#include <string>

#include "vantiro/result.hpp"

namespace vantiro::desktop {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Hands an already checked URL to the system's default handler.
  virtual Status open(const std::string& url) = 0;
};

}  // namespace vantiro::desktop

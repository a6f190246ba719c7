#pragma once
// The system's default URL handler through GIO.
#include "shell/url_opener.hpp"

namespace vantiro::desktop {

class GioUrlOpener final : public UrlOpener {
 public:
  Status open(const std::string& url) override;
};

}  // namespace vantiro::desktop

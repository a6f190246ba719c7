#pragma once
// The fonts installed on this machine, as the web view finds them.
#include <string>

namespace vantiro::desktop {

class FontCatalog {
 public:
  virtual ~FontCatalog() = default;
  // Whether the web view draws text of `family` (a family name from a style sheet, not a
  // generic keyword such as sans-serif) with a font of that family, or of a family the
  // font configuration binds to that name as strongly, instead of passing on to the next
  // name of the list. May be called from any thread, one call at a time.
  virtual bool finds(const std::string& family) const = 0;
};

}  // namespace vantiro::desktop

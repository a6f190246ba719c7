#pragma once
// The font catalog on fontconfig, with WebKitGTK's rule for accepting the font fontconfig
// matches to a name: the match counts only when its family is the name (after the
// configuration's substitutions) or one of the families the configuration binds strongly
// to that name. Anything else is fontconfig's last-resort substitute, which the web view
// refuses so that the style sheet's next family gets its turn.
#include <filesystem>

#include <fontconfig/fontconfig.h>

#include "platform/font_catalog.hpp"
#include "platform/linux/c_handle.hpp"

namespace vantiro::desktop {

class FontconfigCatalog final : public FontCatalog {
 public:
  // On the program's font configuration, which GTK shares (loaded here when it is not
  // yet: the fonts are then ready when the window first draws text).
  FontconfigCatalog();
  // On a font configuration of its own, read from `config_file` (for tests).
  explicit FontconfigCatalog(const std::filesystem::path& config_file);

  bool finds(const std::string& family) const override;

 private:
  // One reference, released with the catalog; null when fontconfig cannot load.
  CHandle<FcConfig, FcConfigDestroy> config_;
};

}  // namespace vantiro::desktop

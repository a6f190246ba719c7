#pragma once
// The font catalog on fontconfig, with WebKitGTK's rule for accepting the font fontconfig
// matches to a name: the match counts only when its family is the name (after the
// configuration's substitutions) or one of the families the configuration binds strongly
// to that name. Anything else is fontconfig's last-resort substitute, which the web view
// refuses so that the style sheet's next family gets its turn.
#include <memory>

#include <fontconfig/fontconfig.h>

#include "platform/font_catalog.hpp"

namespace vantiro::desktop {

class FontconfigCatalog final : public FontCatalog {
 public:
  // Loads the font configuration and font list of its own (dropped with the catalog, so
  // that a one-off question does not keep them in memory).
  FontconfigCatalog();

  bool finds(const std::string& family) const override;

 private:
  struct ConfigDestroy {
    void operator()(FcConfig* config) const { FcConfigDestroy(config); }
  };
  std::unique_ptr<FcConfig, ConfigDestroy> config_;  // null when fontconfig cannot load
};

}  // namespace vantiro::desktop

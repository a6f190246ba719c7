// The fontconfig catalog answers as the web view does: a name is found when fontconfig's
// match is that family or one bound strongly to it, never when the match is only its
// last-resort substitute. Runs on a font configuration of its own over the DejaVu fonts,
// and on the machine's.
#include "platform/linux/font_catalog_fontconfig.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace vantiro::desktop {
namespace {

constexpr const char* kDejaVuDir = "/usr/share/fonts/truetype/dejavu";

class FontCatalogTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(std::filesystem::path(kDejaVuDir) / "DejaVuSerif.ttf"))
      GTEST_SKIP() << "the DejaVu fonts are not installed (fonts-dejavu-core)";
    dir_ = std::filesystem::temp_directory_path() /
           ("vantiro-font-catalog-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_ / "cache");
    config_ = dir_ / "fonts.conf";
    std::ofstream(config_)
        << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
        << "<fontconfig>\n<dir>" << kDejaVuDir << "</dir>\n<cachedir>" << (dir_ / "cache").string()
        << "</cachedir>\n"
        // Put first and found when installed, as system-ui is by
        // fontconfig's own configuration.
        << "<alias><family>Vantiro Prefers</family>"
           "<prefer><family>DejaVu Serif</family></prefer></alias>\n"
        << "<alias><family>Vantiro Prefers Absent</family>"
           "<prefer><family>Vantiro Absent</family></prefer></alias>\n"
        // Metric aliases: the same binding as the name, so strong.
        << "<alias binding=\"same\"><family>Vantiro Metric</family>"
           "<accept><family>DejaVu Serif</family></accept></alias>\n"
        // A weak default after the name is a substitute only.
        << "<alias><family>Vantiro Loose</family>"
           "<default><family>DejaVu Serif</family></default></alias>\n"
        << "</fontconfig>\n";
  }
  void TearDown() override {
    if (!dir_.empty())
      std::filesystem::remove_all(dir_);
  }

  std::filesystem::path dir_;
  std::filesystem::path config_;
};

TEST_F(FontCatalogTest, FindsInstalledFamiliesAndStrongAliasesOnly) {
  const FontconfigCatalog catalog(config_);
  struct Case {
    std::string family;
    bool found;
  };
  const Case cases[] = {
      {"DejaVu Serif", true},
      {"dejavu sans", true},
      {"Vantiro Prefers", true},
      {"Vantiro Metric", true},
      {"Vantiro Prefers Absent", false},
      {"Vantiro Loose", false},
      {"Vantiro No Such Family", false},
      {"", false},
      {std::string("DejaVu Serif") + '\0' + "x", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(catalog.finds(c.family), c.found) << c.family;
}

// The program's own configuration: the machine's fonts, as GTK sees them.
TEST_F(FontCatalogTest, TheProgramsConfigurationFindsTheMachinesFonts) {
  {
    const FontconfigCatalog catalog;
    EXPECT_TRUE(catalog.finds("DejaVu Sans"));
    EXPECT_FALSE(catalog.finds("Vantiro No Such Family"));
  }
  // That configuration lives as long as the process; freed here so that leak checking
  // sees only the catalog's own references.
  FcFini();
}

}  // namespace
}  // namespace vantiro::desktop

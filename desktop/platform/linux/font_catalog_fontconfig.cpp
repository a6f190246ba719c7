/*
 * Decides whether fontconfig really has a font for a family name. The name becomes a pattern, the
 * configuration rewrites it, and fontconfig picks its best match. That match is accepted when its
 * family equals the pattern's first family, or else one of the aliases bound strongly to it. All
 * lookups go through the one configuration held by the catalog; if that is null, no family is
 * found.
 */
#include "platform/linux/font_catalog_fontconfig.hpp"

#include <optional>
#include <string_view>
#include <vector>

namespace vantiro::desktop {
namespace {

using PatternPtr = CHandle<FcPattern, FcPatternDestroy>;

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds ASCII letters only, whatever the locale: "Noto Sans" equals "noto sans", while bytes
    // of accented letters must be identical.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i]))
      return false;
  }
  return true;
}

std::optional<std::string> family_at(const FcPattern* pattern, int index) {
  FcChar8* family = nullptr;
  if (FcPatternGetString(pattern, FC_FAMILY, index, &family) != FcResultMatch || !family)
    return std::nullopt;
  return std::string(reinterpret_cast<const char*>(family));
}

// The pattern the web view asks fontconfig for: the family, scalable fonts only, after the
// configuration's substitutions and the defaults.
PatternPtr configured_pattern(FcConfig* config, const std::string& family) {
  PatternPtr pattern(FcPatternCreate());
  if (!pattern ||
      !FcPatternAddString(pattern.get(), FC_FAMILY,
                          reinterpret_cast<const FcChar8*>(family.c_str())) ||
      !FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue) ||
      !FcConfigSubstitute(config, pattern.get(), FcMatchPattern)) {
    return nullptr;
  }
  FcDefaultSubstitute(pattern.get());
  return pattern;
}

// The families the configuration binds strongly to `family`: every family of its
// configured pattern up to the last one with a strong binding (those after it are the
// configuration's weak defaults).
std::vector<std::string> strong_aliases(FcConfig* config, const std::string& family) {
  PatternPtr pattern = configured_pattern(config, family);
  std::vector<std::string> families;
  if (!pattern)
    return families;
  std::size_t strong_count = 0;
  for (int index = 0;; ++index) {
    FcValue value;
    FcValueBinding binding = FcValueBindingWeak;
    if (FcPatternGetWithBinding(pattern.get(), FC_FAMILY, index, &value, &binding) !=
        FcResultMatch) {
      break;
    }
    if (value.type != FcTypeString)
      continue;
    families.emplace_back(reinterpret_cast<const char*>(value.u.s));
    // Counts the families kept so far rather than `index`, which also passes over values that are
    // not strings. With bindings strong, weak, strong, weak the count ends at 3, so the resize
    // keeps the weak second family and drops the fourth.
    if (binding == FcValueBindingStrong)
      strong_count = families.size();
  }
  families.resize(strong_count);
  return families;
}

}  // namespace

FontconfigCatalog::FontconfigCatalog() : config_(FcConfigReference(nullptr)) {}

FontconfigCatalog::FontconfigCatalog(const std::filesystem::path& config_file)
    : config_(FcConfigCreate()) {
  if (config_ &&
      (!FcConfigParseAndLoad(config_.get(), reinterpret_cast<const FcChar8*>(config_file.c_str()),
                             FcTrue) ||
       !FcConfigBuildFonts(config_.get()))) {
    // A configuration that fails to load is dropped whole, so finds() answers false instead of
    // matching against a partial one.
    config_.reset();
  }
}

bool FontconfigCatalog::finds(const std::string& family) const {
  // The name is passed on as a C string, so one with a NUL inside would be cut there and a
  // different, shorter family looked up.
  if (!config_ || family.empty() || family.find('\0') != std::string::npos)
    return false;
  PatternPtr pattern = configured_pattern(config_.get(), family);
  if (!pattern)
    return false;
  FcResult result = FcResultNoMatch;
  // FcFontMatch returns the nearest font even when nothing fits the name, so a match alone proves
  // nothing and the families are compared below.
  PatternPtr match(FcFontMatch(config_.get(), pattern.get(), &result));
  if (!match)
    return false;
  // Read after the substitutions, so this may differ from `family` when the configuration puts
  // another name first.
  const std::optional<std::string> wanted = family_at(pattern.get(), 0);
  const std::optional<std::string> found = family_at(match.get(), 0);
  if (!wanted || !found)
    return false;
  if (same_name(*wanted, *found))
    return true;
  for (const std::string& alias : strong_aliases(config_.get(), *wanted)) {
    if (same_name(alias, *found))
      return true;
  }
  return false;
}

}  // namespace vantiro::desktop

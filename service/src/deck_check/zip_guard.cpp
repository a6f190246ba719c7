#include "deck_check/zip_guard.hpp"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <zip.h>

#include "deck_check/relationship_check.hpp"
#include "deck_check/svg_check.hpp"
#include "vantiro/zip_entry_name.hpp"

namespace vantiro::service {
namespace {

struct ArchiveDeleter {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryDeleter {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Part names are compared without regard to case in a package, so "X.RELS" is a
// relationships part as much as "x.rels" is.
bool is_relationships_part(const std::string& name) {
  constexpr std::string_view kSuffix = ".rels";
  if (name.size() < kSuffix.size())
    return false;
  return std::equal(
      kSuffix.begin(), kSuffix.end(), name.end() - kSuffix.size(),
      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace

Status check_pptx(const std::filesystem::path& file, const ZipLimits& limits) {
  const std::string not_a_deck = "The file is not a PPTX deck";
  int error = 0;
  std::unique_ptr<zip_t, ArchiveDeleter> archive(
      zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!archive)
    return make_error(not_a_deck + " (it is not a ZIP archive).");
  zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count <= 0)
    return make_error(not_a_deck + " (the archive is empty).");
  if (static_cast<std::uint64_t>(count) > limits.max_entries)
    return make_error(not_a_deck + " (too many entries).");
  bool has_presentation = false;
  std::uint64_t unpacked = 0;
  std::uint64_t packed = 0;
  std::string buffer(64 * 1024, '\0');
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0)
      return make_error(not_a_deck + " (a damaged entry).");
    std::string name = st.name ? st.name : "";
    if (!is_safe_zip_entry_name(name))
      return make_error(not_a_deck + " (an entry has an unsafe name).");
    if (name == "ppt/presentation.xml")
      has_presentation = true;
    // The declared sizes may lie, so every entry is unpacked and counted for real.
    std::unique_ptr<zip_file_t, EntryDeleter> entry(
        zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(i), 0));
    if (!entry)
      return make_error(not_a_deck + " (an entry cannot be read).");
    std::optional<RelationshipCheck> relationships;
    std::optional<SvgCheck> svg;
    if (is_relationships_part(name))
      relationships.emplace();
    else
      svg.emplace(limits.max_svg_bytes);
    std::uint64_t entry_bytes = 0;
    while (true) {
      zip_int64_t n = zip_fread(entry.get(), buffer.data(), buffer.size());
      if (n < 0)
        return make_error(not_a_deck + " (an entry is damaged).");
      if (n == 0)
        break;
      unpacked += static_cast<std::uint64_t>(n);
      if (unpacked > limits.max_unpacked_bytes)
        return make_error("The deck unpacks to more than " +
                          std::to_string(limits.max_unpacked_bytes >> 20) + " MB.");
      entry_bytes += static_cast<std::uint64_t>(n);
      if (relationships) {
        // Real relationship parts are a few kilobytes; a huge one is only there to be
        // hard to read.
        if (entry_bytes > limits.max_relationships_bytes)
          return make_error(not_a_deck + " (a relationships part is too large).");
        if (!relationships->feed(buffer.data(), static_cast<size_t>(n)))
          break;
      } else if (!svg->feed(buffer.data(), static_cast<size_t>(n))) {
        break;
      }
    }
    if (relationships)
      if (auto checked = relationships->finish(); !checked)
        return make_error(checked.error());
    if (svg)
      if (auto checked = svg->finish(); !checked)
        return make_error(checked.error());
    packed += (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
  }
  if (!has_presentation)
    return make_error(not_a_deck + " (it holds no presentation).");
  if (unpacked > (1u << 20) && unpacked / std::max<std::uint64_t>(packed, 1) > limits.max_ratio)
    return make_error("The deck is compressed suspiciously well (a ZIP bomb?).");
  return {};
}

}  // namespace vantiro::service

#include "deck/zip_guard.hpp"

#include <memory>
#include <string>

#include <zip.h>

namespace vantiro::service {
namespace {

struct ArchiveDeleter {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryDeleter {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

bool safe_name(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos)
    return false;
  if (name.find('\0') != std::string::npos)
    return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    std::string part = name.substr(start, slash == std::string::npos ? slash : slash - start);
    if (part == "..")
      return false;
    if (slash == std::string::npos)
      break;
    start = slash + 1;
  }
  return true;
}

// True when a relationship part points a picture, media or object at something outside
// the archive (a local file or a URL): rendering would read it into the slide pictures.
// Hyperlinks are external too but are never fetched.
bool links_outside(const std::string& xml) {
  size_t at = 0;
  while ((at = xml.find("<Relationship ", at)) != std::string::npos) {
    size_t end = xml.find('>', at);
    std::string element = xml.substr(at, end == std::string::npos ? end : end - at);
    at = end == std::string::npos ? xml.size() : end;
    if (element.find("TargetMode=\"External\"") == std::string::npos &&
        element.find("TargetMode='External'") == std::string::npos)
      continue;
    if (element.find("/hyperlink\"") == std::string::npos &&
        element.find("/hyperlink'") == std::string::npos)
      return true;
  }
  return false;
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
    if (!safe_name(name))
      return make_error(not_a_deck + " (an entry has an unsafe name).");
    if (name == "ppt/presentation.xml")
      has_presentation = true;
    // The declared sizes may lie, so every entry is unpacked and counted for real.
    std::unique_ptr<zip_file_t, EntryDeleter> entry(
        zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(i), 0));
    if (!entry)
      return make_error(not_a_deck + " (an entry cannot be read).");
    const bool relationships = name.size() > 5 && name.compare(name.size() - 5, 5, ".rels") == 0;
    std::string kept;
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
      if (relationships && kept.size() < (4u << 20))
        kept.append(buffer.data(), static_cast<size_t>(n));
    }
    if (relationships && links_outside(kept))
      return make_error(
          "The deck takes pictures or objects from outside itself, which are not opened here.");
    packed += (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
  }
  if (!has_presentation)
    return make_error(not_a_deck + " (it holds no presentation).");
  if (unpacked > (1u << 20) && unpacked / std::max<std::uint64_t>(packed, 1) > limits.max_ratio)
    return make_error("The deck is compressed suspiciously well (a ZIP bomb?).");
  return {};
}

}  // namespace vantiro::service

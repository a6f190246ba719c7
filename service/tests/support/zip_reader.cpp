/*
 * Unpacks a ZIP archive from memory into a map with libzip, and picks slides and texts out of the
 * unpacked parts by name and by pattern, without an XML parser.
 */
#include "zip_reader.hpp"

#include <memory>
#include <regex>

#include <zip.h>

namespace vantiro::service::testing {

std::optional<std::map<std::string, std::string>> read_zip(const std::string& bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 means libzip neither copies nor frees the bytes, so they must outlive the archive.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr)
    return std::nullopt;
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (archive == nullptr) {
    // Only a failed open leaves the source to the caller; an opened archive owns it.
    zip_source_free(source);
    return std::nullopt;
  }
  std::map<std::string, std::string> entries;
  zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    std::string data(static_cast<size_t>(st.size), '\0');
    if (file != nullptr) {
      zip_fread(file, data.data(), st.size);
      zip_fclose(file);
    }
    entries[st.name] = std::move(data);
  }
  zip_discard(archive);
  return entries;
}

// Matches only tags without attributes, and leaves entities such as &amp; as they are.
std::vector<std::string> text_runs(const std::string& xml) {
  std::vector<std::string> runs;
  std::regex run("<a:t>([^<]*)</a:t>");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), run); it != std::sregex_iterator();
       ++it)
    runs.push_back((*it)[1]);
  return runs;
}

// Counts up because the map would sort slide10 before slide2. The first gap ends the list: with
// slides 1, 2 and 4, two are returned.
std::vector<std::string> slide_parts(const std::map<std::string, std::string>& deck) {
  std::vector<std::string> slides;
  for (int n = 1; deck.count("ppt/slides/slide" + std::to_string(n) + ".xml"); ++n)
    slides.push_back(deck.at("ppt/slides/slide" + std::to_string(n) + ".xml"));
  return slides;
}

}  // namespace vantiro::service::testing

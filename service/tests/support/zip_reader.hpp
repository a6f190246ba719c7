#pragma once
// Reads ZIP archives held in memory (decks and picture archives in answers).
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantiro::service::testing {

// Entry name -> bytes; nullopt when the bytes are not a ZIP archive.
std::optional<std::map<std::string, std::string>> read_zip(const std::string& bytes);

// The texts of every <a:t> run of an XML part, in order.
std::vector<std::string> text_runs(const std::string& xml);

// The slide parts ("ppt/slides/slideN.xml") of a deck in slide order.
std::vector<std::string> slide_parts(const std::map<std::string, std::string>& deck);

}  // namespace vantiro::service::testing

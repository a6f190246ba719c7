#pragma once
// Receives a multipart form with one file, streaming the file to disk as it arrives (it is
// never held in memory) and keeping the small text fields. Called on the handler's thread.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <httplib.h>

#include "util/failure.hpp"
#include "util/files.hpp"

namespace vantiro::service {

struct UploadLimits {
  std::uintmax_t max_file_bytes = 0;
  size_t max_field_bytes = 256 * 1024;
  size_t max_fields = 32;
};

struct UploadedForm {
  TempDir folder;  // removes the file when the form goes away
  std::filesystem::path file;
  std::string file_name;  // as the client named it; never used as a path
  std::uintmax_t file_bytes = 0;
  std::map<std::string, std::string> fields;
};

// `file_field` names the part that carries the file; it must be there exactly once.
Outcome<UploadedForm> receive_upload(const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& reader,
                                     const std::filesystem::path& scratch_folder,
                                     const std::string& file_field, const UploadLimits& limits);

// Reads and drops a body that will not be used (an upload refused before reading), up to
// a limit, so that the client can read the answer instead of a reset connection.
void drain_body(const httplib::Request& req, const httplib::ContentReader& reader);

}  // namespace vantiro::service

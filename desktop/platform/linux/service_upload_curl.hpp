#pragma once
// Uploads to the deck service with libcurl: the multipart body is built by libcurl's MIME
// API, the file part read from the open file in blocks as the socket takes them, and the
// answer handed on piece by piece as it arrives.
#include "shell/service_upload.hpp"

namespace vantiro::desktop {

class CurlUploader final : public ServiceUploader {
 public:
  // The file part is read in blocks of this size (the most of it held at once).
  static constexpr long kFileBlock = 256 * 1024;

  // Initialises libcurl once per process; construct it on the main thread at start-up.
  CurlUploader();

  Status upload(const UploadRequest& request, UploadEvents& events) override;
};

}  // namespace vantiro::desktop

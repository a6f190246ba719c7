#pragma once
// Uploads to the deck service with libcurl: the multipart body is built by libcurl's MIME
// API, the file part read from the open file in blocks as the socket takes them, and the
// answer handed on piece by piece as it arrives.
#include <atomic>

#include "shell/service_upload.hpp"

namespace vantiro::desktop {

class CurlUploader final : public ServiceUploader {
 public:
  // The file part is read in blocks of this size (the most of it held at once).
  static constexpr long kFileBlock = 256 * 1024;

  Status upload(const UploadRequest& request, UploadEvents& events) override;

  // Any thread: the program is ending. Every upload under way stops within about a second
  // (libcurl reports progress at least that often) and answers kUploadCancelled, as does
  // every upload started afterwards. The worker pool that runs the uploads can then be
  // joined without waiting for a transfer that nobody will read.
  void cancel_all() { ending_ = true; }

 private:
  std::atomic<bool> ending_ = false;
};

}  // namespace vantiro::desktop

#pragma once
// A worker process's end of its pipes to the service (the lines are in
// worker_protocol.hpp). The libraries the workers host (LibreOffice, Tesseract,
// PocketSphinx) print diagnostics on standard output; the answers therefore go to a
// private copy of it, and standard output itself is pointed at standard error.
// One thread.
#include <optional>
#include <string>
#include <string_view>

#include "vantiro/unique_fd.hpp"

namespace vantiro::service::workers {

class WorkerChannel {
 public:
  // Takes standard output for the answers and ties the worker's life to the service's:
  // it is killed when the service ends. std::nullopt when the descriptors cannot be set up.
  static std::optional<WorkerChannel> open();

  // The next request without its LF; std::nullopt when the service closed the input.
  std::optional<std::string> next_request();

  // Writes one answer line (LF added). Ends the process when the service is gone.
  void answer(std::string_view line) const;

 private:
  explicit WorkerChannel(UniqueFd answers) : answers_(std::move(answers)) {}

  UniqueFd answers_;
};

}  // namespace vantiro::service::workers

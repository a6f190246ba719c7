#pragma once
// Reads the text on screen pictures through one vantiro-ocr-worker process, started on
// first use and ended with the reader. A worker that crashes or hangs fails the picture it
// was reading (the screen then counts as one without text); the next picture gets a new
// worker. One owner thread; one reader per generation, so reading stays within the
// generation's slot.
#include <chrono>
#include <filesystem>
#include <optional>

#include "screens/deck_picture.hpp"
#include "screens/text_lines.hpp"
#include "util/worker_process.hpp"
#include "vantiro/result.hpp"

namespace vantiro::service::screens {

struct ReaderConfig {
  std::filesystem::path worker_program;
  std::filesystem::path scratch_folder;  // pictures are handed over as files here
  std::chrono::seconds start_timeout{30};
  std::chrono::seconds read_timeout{30};  // per picture
};

class ScreenReader {
 public:
  explicit ScreenReader(ReaderConfig config) : config_(std::move(config)) {}

  Result<ReadPage> read(const DeckPicture& picture);

 private:
  Status start();

  ReaderConfig config_;
  std::optional<WorkerProcess> worker_;
  int pictures_ = 0;
};

}  // namespace vantiro::service::screens

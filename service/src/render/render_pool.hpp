#pragma once
// Renders decks to PNG pictures through a pool of vantiro-render-worker processes (one per
// core, started on first use, each with its own LibreOffice profile). A worker that
// crashes or hangs fails only the request it was serving; it is replaced on the next one.
// Any thread; a request waits for a free worker.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "util/files.hpp"
#include "util/worker_process.hpp"
#include "vantiro/result.hpp"

namespace vantiro::service {

struct RenderConfig {
  std::filesystem::path worker_program;
  std::filesystem::path work_folder;  // profiles and scratch space
  int workers = 1;
  std::chrono::seconds start_timeout{120};
  std::chrono::seconds render_timeout{120};
};

// The picture archive, in a scratch folder that goes away with the last copy of `folder`.
struct RenderedZip {
  std::shared_ptr<TempDir> folder;
  std::filesystem::path file;
  std::uintmax_t bytes = 0;
};

class RenderPool {
 public:
  explicit RenderPool(RenderConfig config);

  // A ZIP archive with "slide_01.png", "slide_02.png"... at its top level, written to disk
  // (the pictures of a large deck at a high resolution do not fit in memory). `deck` must
  // have passed check_pptx. Errors are texts for the uploader.
  Result<RenderedZip> render_to_zip(const std::filesystem::path& deck, int dpi);

 private:
  struct Worker {
    std::optional<WorkerProcess> process;
    bool busy = false;
  };
  size_t acquire();
  void release(size_t index);
  Result<int> render_with(size_t index, const std::filesystem::path& deck,
                          const std::filesystem::path& out, int dpi);

  RenderConfig config_;
  std::mutex mutex_;
  std::condition_variable free_;
  std::vector<Worker> workers_;
};

}  // namespace vantiro::service

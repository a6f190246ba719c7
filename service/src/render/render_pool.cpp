/*
 * Turns a deck into a ZIP of slide pictures by lending each request one slot of a fixed pool. A
 * request makes a scratch folder, reserves a slot, has that slot's process draw the pictures,
 * gives the slot back and only then packs the files. The mutex guards just the busy flags; whoever
 * set a slot's flag has its process alone until release().
 */
#include "render/render_pool.hpp"

#include <cstdio>

#include "util/log.hpp"
#include "util/zip_builder.hpp"
#include "workers/worker_protocol.hpp"

namespace vantiro::service {

namespace fs = std::filesystem;

// A count of zero or less still gives one slot, since acquire() would wait forever on an empty
// pool. No process starts here.
RenderPool::RenderPool(RenderConfig config)
    : config_(std::move(config)), workers_(static_cast<size_t>(std::max(1, config_.workers))) {}

// Takes the lowest free slot, so under light load the same running process is reused. The scan
// repeats after each wake-up because another thread may have taken the slot first.
size_t RenderPool::acquire() {
  std::unique_lock lock(mutex_);
  while (true) {
    for (size_t i = 0; i < workers_.size(); ++i) {
      if (!workers_[i].busy) {
        workers_[i].busy = true;
        return i;
      }
    }
    free_.wait(lock);
  }
}

void RenderPool::release(size_t index) {
  {
    std::lock_guard lock(mutex_);
    workers_[index].busy = false;
  }
  free_.notify_one();
}

// Runs with workers_[index] reserved for this thread, so its process needs no lock.
Result<int> RenderPool::render_with(size_t index, const fs::path& deck, const fs::path& out,
                                    int dpi) {
  // The worker protocol separates fields with tabs and requests with line feeds.
  for (const auto& path : {deck.string(), out.string()})
    if (!workers::fits_in_field(path))
      return make_error("The data folder's path must not contain tabs or line breaks.");
  auto& process = workers_[index].process;
  if (!process) {
    fs::path profile = config_.work_folder / ("profile-" + std::to_string(index));
    std::error_code ec;
    fs::create_directories(profile, ec);
    auto child = WorkerProcess::spawn({config_.worker_program.string(), profile.string()});
    if (!child) {
      log_line(LogPriority::kError, "render worker did not start: " + child.error());
      return make_error("The slide renderer is not available.");
    }
    process.emplace(std::move(*child));
    // The ready line must be consumed before a request goes out, or it would be read as the answer
    // to that request.
    auto ready = process->read_line(config_.start_timeout);
    if (!ready || *ready != workers::kReady) {
      log_line(LogPriority::kError, "render worker " + std::to_string(index) +
                                        " did not start: " + (ready ? *ready : ready.error()));
      process.reset();
      return make_error("The slide renderer is not available.");
    }
    log_line("render worker " + std::to_string(index) + " started");
  }
  auto sent =
      process->write_line(workers::format_render_request({deck.string(), out.string(), dpi}));
  // A failed write becomes the answer's error, so both failures share the path below.
  auto answer = sent ? process->read_line(config_.render_timeout)
                     : Result<std::string>(make_error(sent.error()));
  if (!answer) {
    // Crashed or hung on this deck: it goes, and the next request gets a fresh one.
    log_line(LogPriority::kWarning,
             "render worker " + std::to_string(index) + " failed: " + answer.error());
    // After a timeout the old process could still answer late, and the next request would take
    // that line for its own.
    process.reset();
    return make_error("The deck could not be rendered.");
  }
  if (const auto parsed = workers::parse_answer(*answer)) {
    // A well-formed refusal leaves the process running, as requests and answers are still in step.
    if (!parsed->ok)
      return make_error("The deck could not be rendered: " + parsed->text + ".");
    if (const auto count = workers::parse_slide_count(parsed->text))
      return *count;
  }
  process.reset();
  return make_error("The deck could not be rendered.");
}

Result<RenderedZip> RenderPool::render_to_zip(const fs::path& deck, int dpi) {
  auto made = TempDir::create(config_.work_folder / "jobs", "render-");
  if (!made)
    return make_error("The slide renderer has no room to work.");
  auto scratch = std::make_shared<TempDir>(std::move(*made));
  fs::path pictures = scratch->path() / "pictures";
  std::error_code ec;
  fs::create_directory(pictures, ec);
  size_t index = acquire();
  auto count = render_with(index, fs::absolute(deck), pictures, dpi);
  // Released before zipping, so packing the files does not hold up another deck.
  release(index);
  if (!count)
    return make_error(count.error());

  RenderedZip out{scratch, scratch->path() / "pictures.zip", 0};
  ZipBuilder zip(out.file);
  // These names must match the worker's own pattern: slide 7 is slide_07.png, slide 100 is
  // slide_100.png. One absent picture fails the whole request.
  for (int n = 1; n <= *count; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "slide_%02d.png", n);
    if (!fs::is_regular_file(pictures / name, ec))
      return make_error("The deck could not be rendered.");
    // PNG is compressed already.
    if (!zip.add_file(name, pictures / name, false))
      return make_error("cannot build the archive");
  }
  if (auto st = zip.finish_file(); !st)
    return make_error(st.error());
  out.bytes = fs::file_size(out.file, ec);
  if (ec)
    return make_error("cannot build the archive");
  return out;
}

}  // namespace vantiro::service

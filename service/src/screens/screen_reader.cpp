/*
 * Turns a screen picture into a page of text: the PNG goes into a scratch file, its path to a
 * worker process, and the line that comes back is parsed as JSON. read() calls start() when no
 * worker is held and keeps the worker for later pictures. A failed send or wait drops it; an
 * answer that reports an error or can't be parsed does not.
 */
#include "screens/screen_reader.hpp"

#include "util/files.hpp"
#include "util/log.hpp"
#include "workers/worker_protocol.hpp"

namespace vantiro::service::screens {

namespace fs = std::filesystem;

Status ScreenReader::start() {
  auto child = WorkerProcess::spawn({config_.worker_program.string()});
  if (!child)
    return make_error("the text reader did not start: " + child.error());
  worker_.emplace(std::move(*child));
  // The ready line must be taken off here, or the first picture would get it as its answer.
  auto ready = worker_->read_line(config_.start_timeout);
  if (!ready || *ready != workers::kReady) {
    worker_.reset();
    return make_error("the text reader did not start: " + (ready ? *ready : ready.error()));
  }
  return {};
}

Result<ReadPage> ScreenReader::read(const DeckPicture& picture) {
  if (picture.png.empty())
    return make_error("no picture");
  // The worker protocol separates requests with line feeds and fields with tabs.
  fs::path file = config_.scratch_folder / ("screen-" + std::to_string(++pictures_) + ".png");
  if (!workers::fits_in_field(file.string()))
    return make_error("the scratch folder's path holds a tab or a line break");
  if (auto st = write_file_atomic(file, picture.png); !st)
    return make_error(st.error());
  // Deletes the scratch file on every return below; the error code keeps the destructor from
  // throwing.
  struct Remove {
    fs::path path;
    ~Remove() {
      std::error_code ec;
      fs::remove(path, ec);
    }
  } remove{file};

  if (!worker_) {
    if (auto st = start(); !st) {
      log_line(LogPriority::kError, st.error());
      return make_error(st.error());
    }
  }
  auto sent = worker_->write_line(workers::format_read_request(file.string()));
  // A failed send skips the wait and passes its error on, so one branch handles both.
  auto answer = sent ? worker_->read_line(config_.read_timeout)
                     : Result<std::string>(make_error(sent.error()));
  if (!answer) {
    // Crashed or hung on this picture: it goes, and the next picture gets a fresh one.
    log_line(LogPriority::kWarning, "text reader failed on a screen: " + answer.error());
    // After a timeout, a late answer from this worker would be read as the next picture's.
    worker_.reset();
    return make_error("the text reader failed");
  }
  const auto parsed = workers::parse_answer(*answer);
  if (!parsed)
    return make_error("the text reader answered nonsense");
  // The text is the error message when ok is false, the page's JSON otherwise.
  if (!parsed->ok)
    return make_error(parsed->text);
  return page_from_json(parsed->text);
}

}  // namespace vantiro::service::screens

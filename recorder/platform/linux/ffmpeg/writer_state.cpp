/*
 * Records a failure: the text is stored before the status turns kFailed, so a reader seeing that
 * status finds it.
 */
#include "ffmpeg/writer_state.hpp"

namespace vantiro::recorder::linux_platform {

void WriterState::fail(const std::string& error) {
  {
    std::lock_guard lock(error_mutex_);
    if (!error_)
      error_ = error;
  }
  set_status(WriterStatus::kFailed);
}

std::optional<std::string> WriterState::error() const {
  std::lock_guard lock(error_mutex_);
  return error_;
}

}  // namespace vantiro::recorder::linux_platform

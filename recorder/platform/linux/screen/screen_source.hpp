#pragma once
// Where the capture stream's screen thread takes its pictures from: the X server's
// screen, or a PipeWire stream that a Wayland desktop's ScreenCast portal handed out.
// One thread asks it at most 15 times a second whether anything changed and, when so,
// for the picture (scaled into the recording's size, pointer drawn in); a source that
// reports no change makes the video repeat its last picture.
#include <functional>
#include <memory>
#include <string>

#include "media.hpp"
#include "platform.hpp"

namespace vantiro::recorder::linux_platform {

class ScreenSource {
 public:
  virtual ~ScreenSource() = default;
  // True when the screen changed since the last successful grab (and before the first
  // one, as soon as there is a picture to grab).
  virtual bool changed() = 0;
  // Fills `picture` (the recording's size, I420) with the screen as it is now.
  virtual Status grab(PixelBuffer& picture) = 0;
  // True once the source is gone for good; the stream then reports it and stops asking.
  virtual bool connection_lost() const = 0;
  // What was lost, for the diagnostic line.
  virtual std::string lost_reason() const = 0;
};

// Opens the screen source on the thread that starts the capture.
using ScreenSourceFactory = std::function<Result<std::unique_ptr<ScreenSource>>()>;

}  // namespace vantiro::recorder::linux_platform

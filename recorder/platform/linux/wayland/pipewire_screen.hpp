#pragma once
// The screen of a Wayland desktop as a PipeWire video stream (from the ScreenCast
// portal): raw BGRx/BGRA/RGBx/RGBA frames in shared memory, the pointer already drawn in.
// The desktop sends a frame only when the screen changes (up to its refresh rate, often
// 60 a second), and a stream on a still screen may send none at first: the newest frame
// is held, unread, until the screen thread asks (at most 15 times a second), and only
// the frames it takes are scaled into the recording's picture size; a newer frame sends
// the held one back to the desktop unread. Until the first frame the source reports no
// change, so the recording starts as on an X server that has not drawn yet.
#include <memory>

#include "screen/screen_source.hpp"
#include "vantiro/unique_fd.hpp"

namespace vantiro::recorder::linux_platform {

class PipeWireScreen final : public ScreenSource {
 public:
  // Connects to the remote `fd` and its stream `node_id`, and waits (at most 5 s) until
  // the stream's format, and so the screen's size, is known.
  static Result<std::unique_ptr<PipeWireScreen>> connect(UniqueFd fd, std::uint32_t node_id);
  ~PipeWireScreen() override;
  PipeWireScreen(const PipeWireScreen&) = delete;
  PipeWireScreen& operator=(const PipeWireScreen&) = delete;

  // The screen's size in the stream's format.
  int screen_width() const;
  int screen_height() const;
  // Sets the recording's picture size; frames grabbed from then on are scaled into it.
  // Control thread, before the screen thread asks.
  void set_picture_size(int width, int height);

  // Screen thread. A grab reads the held frame straight from the desktop's buffer.
  bool changed() override;
  Status grab(PixelBuffer& picture) override;
  bool connection_lost() const override;
  std::string lost_reason() const override { return "the screen sharing stream ended"; }

 private:
  struct Stream;
  explicit PipeWireScreen(std::unique_ptr<Stream> stream);
  std::unique_ptr<Stream> stream_;
};

}  // namespace vantiro::recorder::linux_platform

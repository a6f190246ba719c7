#pragma once
// A fixed number of pictures shared between the screen thread and whoever holds a frame
// (the handler's queue, the video input's queue, the encoder). When all are in use the
// capture skips a frame instead of queueing more: that bounds the frames in flight.
#include <memory>
#include <mutex>
#include <vector>

#include "media.hpp"

namespace vantiro::recorder::linux_platform {

class FramePool {
 public:
  FramePool(int width, int height, int depth)
      : state_(std::make_shared<State>(width, height, depth)) {}

  // Any thread. A picture to fill, or null while `depth` pictures are in use. The picture
  // returns to the pool when its last holder lets go (on whichever thread that is).
  std::shared_ptr<PixelBuffer> acquire() {
    std::lock_guard lock(state_->mutex);
    if (state_->in_use >= state_->depth)
      return nullptr;
    std::unique_ptr<PixelBuffer> picture;
    if (state_->free.empty()) {
      picture = std::make_unique<PixelBuffer>(state_->width, state_->height);
    } else {
      picture = std::move(state_->free.back());
      state_->free.pop_back();
    }
    ++state_->in_use;
    return std::shared_ptr<PixelBuffer>(picture.release(), [state = state_](PixelBuffer* returned) {
      std::lock_guard back(state->mutex);
      state->free.emplace_back(returned);
      --state->in_use;
    });
  }

 private:
  struct State {
    State(int w, int h, int d) : width(w), height(h), depth(d) {}
    const int width;
    const int height;
    const int depth;
    std::mutex mutex;  // guards free and in_use
    std::vector<std::unique_ptr<PixelBuffer>> free;
    int in_use = 0;
  };
  std::shared_ptr<State> state_;  // shared with the pictures handed out
};

}  // namespace vantiro::recorder::linux_platform

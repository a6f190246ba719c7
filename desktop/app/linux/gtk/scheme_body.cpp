#include "app/linux/gtk/scheme_body.hpp"

#include <algorithm>

#include "app/linux/gtk/main_dispatch.hpp"

namespace vantiro::desktop {
namespace {

// Reads a request body to its end in chunks on the main loop, straight into one buffer,
// then hands it on.
struct BodyReader {
  GObjectPtr<GInputStream> stream;
  std::string body;
  std::size_t length = 0;  // bytes of `body` filled so far
  std::function<void(Result<std::string>)> done;

  static void start(GObjectPtr<GInputStream> stream, goffset expected_size,
                    std::function<void(Result<std::string>)> done) {
    auto* reader = new BodyReader{std::move(stream), {}, 0, std::move(done)};
    // One allocation for the whole body when its size is announced.
    if (expected_size > 0) {
      reader->body.reserve(static_cast<std::size_t>(expected_size) + 1);
    }
    reader->next();
  }

  void next() {
    const std::size_t room = std::max<std::size_t>(kBodyReadChunk, body.capacity() - length);
    body.resize(length + room);
    g_input_stream_read_async(stream.get(), body.data() + length, room, G_PRIORITY_DEFAULT, nullptr,
                              &BodyReader::on_read, this);
  }

  static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<BodyReader> reader(static_cast<BodyReader*>(data));
    GErrorSlot error;
    const gssize read = g_input_stream_read_finish(G_INPUT_STREAM(source), result, error.out());
    if (read < 0) {
      return reader->done(make_error(error.message()));
    }
    if (read == 0) {
      reader->body.resize(reader->length);
      return reader->done(std::move(reader->body));
    }
    reader->length += static_cast<std::size_t>(read);
    reader.release()->next();
  }
};

// Reads a request body on the main loop, one chunk at a time, into the pipe that a worker
// route empties as it goes: the worker writes while the next chunk is read, and the read
// waits while the pipe is full. Owned by its read in flight, or by the pipe's wake-up
// while it waits for room.
class BodyPump : public std::enable_shared_from_this<BodyPump> {
 public:
  BodyPump(GObjectPtr<GInputStream> stream, std::shared_ptr<BodyPipe> pipe)
      : stream_(std::move(stream)), pipe_(std::move(pipe)) {}
  BodyPump(const BodyPump&) = delete;
  BodyPump& operator=(const BodyPump&) = delete;
  // A pump that stops before the body's end (the program is ending) tells the route.
  ~BodyPump() { pipe_->fail("the request was not read to its end"); }

  void read_next() {
    if (pipe_->abandoned())
      return;  // the route has answered: the rest of the body is not needed
    buffer_ = pipe_->take_spare();
    buffer_.resize(kBodyReadChunk);
    g_input_stream_read_async(stream_.get(), buffer_.data(), buffer_.size(), G_PRIORITY_DEFAULT,
                              nullptr, &BodyPump::on_read,
                              new std::shared_ptr<BodyPump>(shared_from_this()));
  }

 private:
  static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<std::shared_ptr<BodyPump>> owner(
        static_cast<std::shared_ptr<BodyPump>*>(data));
    BodyPump& pump = **owner;
    GErrorSlot error;
    const gssize read = g_input_stream_read_finish(G_INPUT_STREAM(source), result, error.out());
    if (read < 0)
      return pump.pipe_->fail(error.message());
    if (read == 0)
      return pump.pipe_->finish();
    pump.buffer_.resize(static_cast<std::size_t>(read));
    const bool go_on = pump.pipe_->push(std::move(pump.buffer_), [self = *owner]() {
      // On the worker that made room: the next read starts on the main thread.
      dispatch_to_main([self] { self->read_next(); });
    });
    if (go_on)
      pump.read_next();
  }

  GObjectPtr<GInputStream> stream_;
  std::shared_ptr<BodyPipe> pipe_;
  std::string buffer_;
};

}  // namespace

void read_whole_body(GObjectPtr<GInputStream> stream, goffset expected_size,
                     std::function<void(Result<std::string>)> done) {
  BodyReader::start(std::move(stream), expected_size, std::move(done));
}

void pump_body(GObjectPtr<GInputStream> stream, std::shared_ptr<BodyPipe> pipe) {
  std::make_shared<BodyPump>(std::move(stream), std::move(pipe))->read_next();
}

}  // namespace vantiro::desktop

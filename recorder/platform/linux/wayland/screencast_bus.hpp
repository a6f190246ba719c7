#pragma once
// The session bus as the ScreenCast portal is spoken to over it: a private connection and
// the main context on which the portal's answers are received. It reads the portal's
// properties, calls its methods that answer through a Request object (waiting for the
// answer, with a time limit when asked), and opens the session's PipeWire remote. Used by
// the thread that connected it; when it goes, the session it made is closed.
#include <gio/gio.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "vantiro/result.hpp"
#include "vantiro/unique_fd.hpp"
#include "wayland/screencast_answers.hpp"

namespace vantiro::recorder::linux_platform {

template <typename T, void (*Free)(T*)>
struct GlibFree {
  void operator()(T* p) const {
    if (p != nullptr)
      Free(p);
  }
};
using VariantPtr = std::unique_ptr<GVariant, GlibFree<GVariant, g_variant_unref>>;

// A unique handle token per request: the portal's request path is built from it.
std::string new_handle_token();

class ScreenCastBus {
 public:
  static Result<std::unique_ptr<ScreenCastBus>> connect();
  ~ScreenCastBus();
  ScreenCastBus(const ScreenCastBus&) = delete;
  ScreenCastBus& operator=(const ScreenCastBus&) = delete;

  // The session the portal made for us; closed when the bus goes.
  const std::string& session_handle() const { return session_handle_; }
  void set_session_handle(std::string handle) { session_handle_ = std::move(handle); }

  // A property of the ScreenCast interface, or an error when the desktop has none.
  Result<VariantPtr> property(const char* name);
  // Calls a ScreenCast method that answers through a Request object, and waits for the
  // answer's results (a{sv}). `leading_args` is a tuple of the arguments before the
  // options (or null), `options` the options dictionary under construction; the handle
  // token is added here. Refused or cancelled: kSharingNotAllowed. No answer within
  // `within`: kScreenNotChosen, and the request (with any dialog) is closed.
  Result<VariantPtr> request(const char* method, GVariant* leading_args, GVariantBuilder* options,
                             std::optional<std::chrono::milliseconds> within);
  // OpenPipeWireRemote: the one descriptor through which the session's frames come.
  Result<UniqueFd> open_pipewire_remote();

 private:
  using ContextPtr = std::unique_ptr<GMainContext, GlibFree<GMainContext, g_main_context_unref>>;
  // The Request's answer, filled in by its Response signal.
  struct Response {
    bool done = false;
    std::uint32_t code = 2;
    VariantPtr results;
  };

  ScreenCastBus() = default;
  // Asks the portal to close a request or session without waiting for its answer: a
  // portal busy with its dialog may answer late, and the desktop's 15 s are running.
  void close_object(const std::string& path, const char* interface);
  // The object path of the Request that a call with handle token `token` makes: the
  // portal builds it from our unique name and the token, so we can listen before calling.
  std::string request_path(const std::string& token) const;
  // Listens for the Response of the Request at `path` on this thread's default context.
  guint subscribe_response(const std::string& path, Response& response);
  // Runs the context until the Response came or `within` has passed.
  void wait_for(const Response& response, std::optional<std::chrono::milliseconds> within);

  GDBusConnection* connection_ = nullptr;
  ContextPtr context_{g_main_context_new()};
  std::string session_handle_;
};

}  // namespace vantiro::recorder::linux_platform

#pragma once
// The app's own URI scheme, "vantiro-app://main/": serves the interface files from the
// program's GResource bundle and carries the page's bridge calls (POST "__ipc/<route>")
// to the Bridge, reading request bodies and streaming answers without blocking the
// main thread.
//
// Ownership at the end: the window goes first, then the scheme, then the bridge, then the
// facilities the bridge reaches. The bridge is the one owner of its worker pool: what the
// scheme leaves behind (an answer still waiting in a dialog, a body read still in flight
// when the main loop stops) holds the pool and the scheme only weakly. So destroying the
// bridge stops and joins the pool while the facilities its tasks use are still there, and
// a body read that finishes after the scheme is gone answers the page with an error
// instead of reaching the freed scheme or bridge. The scheme's destructor fails the bodies
// that worker routes are still waiting for, so that joining the pool does not wait for
// them.
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <vector>

#include "shell/bridge.hpp"

namespace vantiro::desktop {

inline constexpr const char* kAppScheme = "vantiro-app";
inline constexpr const char* kAppOrigin = "vantiro-app://main";
inline constexpr const char* kStartUrl = "vantiro-app://main/index.html";

class AppScheme {
 public:
  // `bridge` must outlive the scheme. Main thread only, like every method.
  explicit AppScheme(Bridge& bridge) : bridge_(bridge) {}
  ~AppScheme();
  AppScheme(const AppScheme&) = delete;
  AppScheme& operator=(const AppScheme&) = delete;

  // Registers the scheme on `context` (once per context); the scheme is secure and
  // same-origin for the page.
  void register_on(WebKitWebContext* context);

 private:
  static void on_request(WebKitURISchemeRequest* request, gpointer self);
  void serve(WebKitURISchemeRequest* request);
  void serve_asset(WebKitURISchemeRequest* request, const char* path);
  void serve_bridge(WebKitURISchemeRequest* request, IpcRequest call);

  Bridge& bridge_;
  // Bodies being read for routes that take them as they arrive (main thread only).
  std::vector<std::weak_ptr<BodyPipe>> bodies_;
  // What a whole-body read holds of the scheme: it may finish after the scheme is gone.
  std::shared_ptr<AppScheme*> self_ = std::make_shared<AppScheme*>(this);
};

}  // namespace vantiro::desktop

#pragma once
// The app's own URI scheme, "vantiro-app://main/": serves the interface files from the
// program's GResource bundle and carries the page's bridge calls (POST "__ipc/<route>")
// to the Bridge, reading request bodies and streaming answers without blocking the
// main thread.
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
};

}  // namespace vantiro::desktop

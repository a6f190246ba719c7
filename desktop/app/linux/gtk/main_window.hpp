#pragma once
// The window "main": a GtkApplicationWindow holding the WebKitGTK view with the bridge
// client injected at document start, the deck service's origin on the CORS allowlist,
// and links that target a new window (or are clicked with Control or Shift) handed to
// the system's browser instead of navigating the window.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

#include "platform/window_config.hpp"
#include "shell/url_opener.hpp"

namespace vantiro::desktop {

struct MainWindowOptions {
  WindowConfig config;
  bool automation = false;                // the view is driven by a WebDriver session
  std::string bridge_script;              // injected at document start
  std::string cors_pattern;               // the deck service's origin, any port
  std::function<void()> on_page_loading;  // a new page starts loading
};

class MainWindow {
 public:
  MainWindow(GtkApplication* app, WebKitWebContext* context, MainWindowOptions options,
             UrlOpener& opener);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Null once the user closed the window.
  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }

  void load(const char* uri);
  void show();
  void present();
  // Runs a script in the page without waiting for its result.
  void run_script(std::string_view script);
  // Adds a user style sheet (with the user's precedence over the page's own sheets) to
  // this page and the pages it loads later; a page already shown is styled again.
  void add_user_style(const std::string& css);

 private:
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_view_close(WebKitWebView* view, gpointer self);
  static void on_destroy(GtkWidget* window, gpointer self);
  bool hand_to_system(WebKitNavigationAction* action, bool new_window);

  MainWindowOptions options_;
  UrlOpener& opener_;
  GtkWindow* window_ = nullptr;    // owned by GTK (the application keeps it)
  WebKitWebView* view_ = nullptr;  // owned by the window
};

}  // namespace vantiro::desktop

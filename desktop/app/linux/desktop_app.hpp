#pragma once
// The running desktop program: the GtkApplication (single instance, deep links through
// "open"), the backend, the bridge with the shell's facilities, the window "main" and the
// tray item, created in that order.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/app_config.hpp"
#include "app/linux/gtk/app_scheme.hpp"
#include "app/linux/gtk/clipboard_gtk.hpp"
#include "app/linux/gtk/file_dialogs_gtk.hpp"
#include "app/linux/gtk/main_window.hpp"
#include "app/linux/gtk/tray_indicator.hpp"
#include "app/linux/gtk/url_opener_gio.hpp"
#include "app/linux/service_upload_curl.hpp"
#include "app/linux/zip_archive_libzip.hpp"
#include "commands/backend.hpp"
#include "platform/linux/gobject_ptr.hpp"
#include "shell/bridge.hpp"
#include "shell/tray_menu.hpp"

namespace vantiro::desktop {

class DesktopApp final : public TrayTarget {
 public:
  explicit DesktopApp(AppConfig config);
  ~DesktopApp() override;
  DesktopApp(const DesktopApp&) = delete;
  DesktopApp& operator=(const DesktopApp&) = delete;

  // Runs the event loop; answers the exit status.
  int run(int argc, char** argv);

  // TrayTarget: the tray menu acts on the window "main".
  bool has_main_window() override;
  void show_window() override;
  void focus_window() override;
  void run_script(std::string_view script) override;
  void quit(int exit_status) override;

 private:
  static gint on_local_options(GApplication* app, GVariantDict* options, gpointer self);
  static void on_startup(GApplication* app, gpointer self);
  static void on_activate(GApplication* app, gpointer self);
  static void on_open(GApplication* app, GFile** files, gint count, gchar* hint, gpointer self);
  static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session,
                                    gpointer self);

  void start_backend_and_bridge();
  void start_font_lookup();
  void apply_page_font();
  void ensure_window();
  void fail(const std::string& message);

  AppConfig config_;
  bool automation_ = false;
  int exit_status_ = 0;
  GObjectPtr<GtkApplication> app_;

  // Created at start-up of the primary instance, in this order.
  std::unique_ptr<GioUrlOpener> opener_;
  std::unique_ptr<FileScope> scope_;
  std::unique_ptr<GtkFileDialogs> dialogs_;
  std::unique_ptr<DeepLinkQueue> deep_links_;
  std::unique_ptr<Backend> backend_;
  std::unique_ptr<GtkClipboard> clipboard_;
  std::unique_ptr<ZipStore> zips_;
  std::unique_ptr<LibzipOpener> zip_opener_;
  std::unique_ptr<CurlUploader> uploader_;
  std::unique_ptr<Bridge> bridge_;
  std::unique_ptr<AppScheme> scheme_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<TrayIndicator> tray_;

  // The page's font family, found on its own thread from start-up (joined first on the
  // way out): the style sheet that hands it to the page (empty when no family of the list
  // was found), set once by that thread.
  std::mutex page_font_mutex_;
  std::optional<std::string> page_font_style_;  // guarded by page_font_mutex_
  bool window_has_page_font_ = false;           // main thread only
  std::jthread font_lookup_;
};

}  // namespace vantiro::desktop

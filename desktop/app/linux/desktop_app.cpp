#include "app/linux/desktop_app.hpp"

#include <cstdlib>
#include <vector>

#include "app/linux/gtk/main_dispatch.hpp"
#include "app/linux/gtk/resources.hpp"
#include "app/linux/linux_backend.hpp"
#include "app/startup.hpp"
#include "platform/linux/font_catalog_fontconfig.hpp"
#include "shell/page_font.hpp"
#include "shell/page_script.hpp"
#include "shell/url_policy.hpp"
#include "vantiro/program_info.hpp"

namespace vantiro::desktop {
namespace {

// Two streamed answers may wait on a slow page, and an upload to the deck service on the
// service, while a fourth call still has a worker.
constexpr unsigned kFileWorkers = 4;

std::vector<std::string> user_folders() {
  std::vector<std::string> folders;
  for (auto kind : {G_USER_DIRECTORY_DESKTOP, G_USER_DIRECTORY_DOCUMENTS, G_USER_DIRECTORY_DOWNLOAD,
                    G_USER_DIRECTORY_MUSIC, G_USER_DIRECTORY_VIDEOS}) {
    if (const char* folder = g_get_user_special_dir(kind))
      folders.emplace_back(folder);
  }
  return folders;
}

// The deck service the page talks to and the desktop uploads to.
std::string service_url(const AppConfig& config) {
  if (const char* override_url = std::getenv("VANTIRO_SERVICE_URL");
      override_url && *override_url) {
    return override_url;  // the end-to-end tests run a service on a free port
  }
  return config.service_url;
}

}  // namespace

DesktopApp::DesktopApp(AppConfig config) : config_(std::move(config)) {
  // One instance per user session: a second launch hands its URLs over and ends.
  app_.reset(gtk_application_new(config_.app_id.c_str(), G_APPLICATION_HANDLES_OPEN));
  // Only the end-to-end tests use it: left out of --help.
  g_application_add_main_option(G_APPLICATION(app_.get()), "automation", 0, G_OPTION_FLAG_HIDDEN,
                                G_OPTION_ARG_NONE, "Accept a WebDriver session", nullptr);
  g_signal_connect(app_.get(), "handle-local-options", G_CALLBACK(&DesktopApp::on_local_options),
                   this);
  g_signal_connect(app_.get(), "startup", G_CALLBACK(&DesktopApp::on_startup), this);
  g_signal_connect(app_.get(), "activate", G_CALLBACK(&DesktopApp::on_activate), this);
  g_signal_connect(app_.get(), "open", G_CALLBACK(&DesktopApp::on_open), this);
}

DesktopApp::~DesktopApp() {
  tray_.reset();
  window_.reset();
  // The page that read the uploads' records is gone, but the main loop that would close
  // their streams has stopped: an upload would go on to its end while the bridge's pool
  // waits for it. Stop them, so that the bridge (declared after the uploader, so destroyed
  // before it) joins its pool at once and no upload outlives the uploader.
  if (uploader_)
    uploader_->cancel_all();
}

int DesktopApp::run(int argc, char** argv) {
  const int status = g_application_run(G_APPLICATION(app_.get()), argc, argv);
  return exit_status_ != 0 ? exit_status_ : status;
}

gint DesktopApp::on_local_options(GApplication*, GVariantDict* options, gpointer data) {
  static_cast<DesktopApp*>(data)->automation_ = g_variant_dict_contains(options, "automation");
  return -1;  // go on with the default handling
}

void DesktopApp::on_startup(GApplication* app, gpointer data) {
  // The application's quit command (Ctrl+Q) ends the program like closing its window.
  GSimpleAction* quit = g_simple_action_new("quit", nullptr);
  g_signal_connect_swapped(quit, "activate", G_CALLBACK(g_application_quit), app);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(quit));
  g_object_unref(quit);
  const gchar* accels[] = {"<Primary>q", nullptr};
  gtk_application_set_accels_for_action(GTK_APPLICATION(app), "app.quit", accels);
  static_cast<DesktopApp*>(data)->start_backend_and_bridge();
}

void DesktopApp::start_backend_and_bridge() {
  start_font_lookup();
  register_resources();
  // The facilities first, then the shared state and commands, then the bridge over them.
  opener_ = std::make_unique<GioUrlOpener>();
  scope_ = std::make_unique<FileScope>(g_get_home_dir(), user_folders());
  dialogs_ =
      std::make_unique<GtkFileDialogs>([this] { return window_ ? window_->window() : nullptr; });
  deep_links_ = std::make_unique<DeepLinkQueue>([this](const std::vector<std::string>& urls) {
    run_script(event_script("deep-link", urls));
  });
  backend_ = make_linux_backend(config_.app_id);
  clipboard_ = std::make_unique<GtkClipboard>();
  zips_ = std::make_unique<ZipStore>();
  zip_opener_ = std::make_unique<LibzipOpener>();
  uploader_ = std::make_unique<CurlUploader>();
  bridge_ = std::make_unique<Bridge>(BridgeTargets{.commands = &backend_->commands(),
                                                   .scope = scope_.get(),
                                                   .zips = zips_.get(),
                                                   .zip_opener = zip_opener_.get(),
                                                   .dialogs = dialogs_.get(),
                                                   .opener = opener_.get(),
                                                   .clipboard = clipboard_.get(),
                                                   .deep_links = deep_links_.get(),
                                                   .uploader = uploader_.get(),
                                                   .service_url = service_url(config_)},
                                     main_dispatch(),
                                     // File and archive work, and the streamed answers.
                                     std::make_shared<ThreadPoolRunner>(kFileWorkers));
  scheme_ = std::make_unique<AppScheme>(*bridge_);

  WebKitWebContext* context = webkit_web_context_get_default();
  scheme_->register_on(context);
  if (automation_) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(&DesktopApp::on_automation_started),
                     this);
  }
}

void DesktopApp::start_font_lookup() {
  // The web view looks up every family of the interface's list it cannot find, per size and
  // weight, before it draws the first frame; the family it would end up with is found here
  // once, while the program starts, and the page is given the list from that family on.
  font_lookup_ = std::jthread([this] {
    const FontconfigCatalog catalog;
    std::string css = page_font_style(kInterfaceFontList, catalog);
    {
      std::lock_guard lock(page_font_mutex_);
      page_font_style_ = std::move(css);
    }
    // For a window that is already there; one made from now on takes the style at once.
    dispatch_to_main([this] { apply_page_font(); });
  });
}

void DesktopApp::apply_page_font() {
  if (!window_ || window_has_page_font_)
    return;
  std::string css;
  {
    std::lock_guard lock(page_font_mutex_);
    if (!page_font_style_)
      return;  // still looking
    css = *page_font_style_;
  }
  window_has_page_font_ = true;
  if (!css.empty())  // no family found: the page keeps its own list
    window_->add_user_style(css);
}

void DesktopApp::on_activate(GApplication*, gpointer data) {
  auto* self = static_cast<DesktopApp*>(data);
  self->ensure_window();
  if (self->window_)
    self->window_->present();
}

void DesktopApp::on_open(GApplication*, GFile** files, gint count, gchar*, gpointer data) {
  auto* self = static_cast<DesktopApp*>(data);
  std::vector<std::string> urls;
  for (gint i = 0; i < count; ++i) {
    GCharPtr uri(g_file_get_uri(files[i]));
    if (uri)
      urls.emplace_back(uri.get());
  }
  self->ensure_window();
  self->deep_links_->deliver(urls);
  if (self->window_)
    self->window_->present();
}

void DesktopApp::ensure_window() {
  if (window_ || exit_status_ != 0)
    return;
  const std::string service = service_url(config_);
  MainWindowOptions options{config_.window, automation_,
                            bridge_client_script(resource_text("shell/bridge.js"), service),
                            origin_pattern(service), [this] {
                              // A new page starts with no archives and no deep-link listener.
                              deep_links_->page_unloaded();
                              zips_->clear();
                            }};
  window_ = std::make_unique<MainWindow>(app_.get(), webkit_web_context_get_default(),
                                         std::move(options), *opener_);
  // Before the page loads, when the family is known by now (the usual case: the main
  // thread has been busy starting up meanwhile, and a style sheet added later makes the
  // page style itself again).
  window_has_page_font_ = false;
  apply_page_font();
  window_->load(kStartUrl);
  window_->show();

  // Right after the window: the tray item. The program does not run without it.
  auto tray = create_tray_indicator(resource_text("icons/32x32.png"), *this);
  if (!tray)
    return fail("cannot create the tray item: " + tray.error());
  tray_ = std::move(tray).value();
}

void DesktopApp::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                       gpointer data) {
  auto* self = static_cast<DesktopApp*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "vantiro-desktop");
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer app) -> WebKitWebView* {
                     auto* owner = static_cast<DesktopApp*>(app);
                     owner->ensure_window();
                     return owner->window_ ? owner->window_->view() : nullptr;
                   }),
                   self);
}

void DesktopApp::fail(const std::string& message) {
  g_printerr("vantiro-desktop: %s\n", message.c_str());
  exit_status_ = 1;
  g_application_quit(G_APPLICATION(app_.get()));
}

bool DesktopApp::has_main_window() {
  return window_ && window_->window();
}
void DesktopApp::show_window() {
  gtk_widget_show(GTK_WIDGET(window_->window()));
}
void DesktopApp::focus_window() {
  window_->present();
}
void DesktopApp::run_script(std::string_view script) {
  if (window_)
    window_->run_script(script);
}
void DesktopApp::quit(int exit_status) {
  exit_status_ = exit_status;
  g_application_quit(G_APPLICATION(app_.get()));
}

int run_desktop(int argc, char** argv) {
  DesktopApp app(
      AppConfig{VANTIRO_APP_ID, VANTIRO_SERVICE_URL, "Vantiro", project_version(), WindowConfig{}});
  return app.run(argc, argv);
}

}  // namespace vantiro::desktop

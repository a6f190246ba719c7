/*
 * Builds the single window around a WebKit view and decides which navigations leave it for the
 * system's browser. The constructor prepares the view and adds it to the window; loading a page
 * and showing the window are separate calls. WebKit and GTK signals come back through static
 * handlers that receive the object as their data pointer. Once the window is destroyed both widget
 * pointers are null, and the methods that would use them do nothing.
 */
#include "app/linux/gtk/main_window.hpp"

#include "app/linux/gtk/app_scheme.hpp"
#include "platform/linux/gobject_ptr.hpp"
#include "shell/url_policy.hpp"

namespace vantiro::desktop {

MainWindow::MainWindow(GtkApplication* app, WebKitWebContext* context, MainWindowOptions options,
                       UrlOpener& opener)
    : options_(std::move(options)), opener_(opener) {
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  WebKitUserScript* script =
      webkit_user_script_new(options_.bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content.get(), script);
  webkit_user_script_unref(script);

  // The context, content manager and automation flag are construct-only properties, so they have
  // to be given here. The view starts with a floating reference, which the window takes over when
  // the view is added to it.
  view_ = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content.get(),
      "is-controlled-by-automation", options_.automation ? TRUE : FALSE, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  if (!options_.cors_pattern.empty()) {
    const gchar* allow[] = {options_.cors_pattern.c_str(), nullptr};
    webkit_web_view_set_cors_allowlist(view_, allow);
  }
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&MainWindow::on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&MainWindow::on_load_changed), this);
  g_signal_connect(view_, "close", G_CALLBACK(&MainWindow::on_view_close), this);

  window_ = GTK_WINDOW(gtk_application_window_new(app));
  gtk_widget_set_name(GTK_WIDGET(window_), std::string(options_.config.label).c_str());
  gtk_window_set_title(window_, std::string(options_.config.title).c_str());
  gtk_window_set_default_size(window_, options_.config.width, options_.config.height);
  // The minimum applies to the content, as the window's inner size.
  gtk_widget_set_size_request(GTK_WIDGET(view_), options_.config.min_width,
                              options_.config.min_height);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "destroy", G_CALLBACK(&MainWindow::on_destroy), this);
}

// Handlers are disconnected first, since destroying the window emits "destroy" and would call back
// into an object being torn down. If the user has already closed the window, both pointers are
// null and nothing is left to do.
MainWindow::~MainWindow() {
  if (view_)
    g_signal_handlers_disconnect_by_data(view_, this);
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
}

void MainWindow::load(const char* uri) {
  if (view_)
    webkit_web_view_load_uri(view_, uri);
}

void MainWindow::show() {
  if (window_)
    gtk_widget_show_all(GTK_WIDGET(window_));
}

void MainWindow::present() {
  if (window_)
    gtk_window_present(window_);
}

void MainWindow::run_script(std::string_view script) {
  if (!view_)
    return;
  // The length is passed explicitly because a string_view need not end in a null byte.
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void MainWindow::add_user_style(const std::string& css) {
  if (!view_)
    return;
  WebKitUserStyleSheet* sheet =
      webkit_user_style_sheet_new(css.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                  WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(webkit_web_view_get_user_content_manager(view_),
                                              sheet);
  webkit_user_style_sheet_unref(sheet);
}

// True when the navigation was given to the system's browser and must not go on here. A
// Control-click on a link with button 1 passes the modifier and button tests and is opened if
// check_external_url accepts its address; the same click without modifiers returns false unless it
// targets a new window.
bool MainWindow::hand_to_system(WebKitNavigationAction* action, bool new_window) {
  const guint modifiers = webkit_navigation_action_get_modifiers(action);
  const guint button = webkit_navigation_action_get_mouse_button(action);
  // Super and Alt clicks stay the page's own (the platform's Command and Option).
  if (modifiers & (GDK_SUPER_MASK | GDK_META_MASK | GDK_MOD1_MASK))
    return false;
  // Button 0 means no mouse button, as for a navigation started by script; middle and right clicks
  // are 2 and 3.
  if (button > 1)
    return false;
  const bool link_click =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  if (!new_window && !(link_click && (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK))))
    return false;
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!uri || !check_external_url(uri))
    return false;
  // A failed launch is only logged and still counts as handled, so the link does not load in the
  // app's window instead.
  if (Status opened = opener_.open(uri); !opened) {
    g_warning("could not open a link in the browser: %s", opened.error().c_str());
  }
  return true;
}

gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  // hand_to_system comes first because it opens the link as a side effect; with new_window tested
  // first, the short circuit would skip it for those requests.
  if (self->hand_to_system(action, new_window) || new_window) {
    // The app has one window: new-window requests never open a second one.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

void MainWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  if (event == WEBKIT_LOAD_STARTED && self->options_.on_page_loading)
    self->options_.on_page_loading();
}

void MainWindow::on_view_close(WebKitWebView*, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  // Destroying the window emits "destroy", so on_destroy clears both pointers before this returns.
  if (self->window_)
    gtk_widget_destroy(GTK_WIDGET(self->window_));
}

void MainWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  self->window_ = nullptr;
  self->view_ = nullptr;
}

}  // namespace vantiro::desktop

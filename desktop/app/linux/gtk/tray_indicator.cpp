#include "app/linux/gtk/tray_indicator.hpp"

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "platform/linux/gobject_ptr.hpp"

namespace vantiro::desktop {
namespace {

// The item's name on the bus: its menu is /org/ayatana/NotificationItem/vantiro/Menu.
constexpr const char* kIndicatorId = "vantiro";
constexpr const char* kIconName = "vantiro-tray";

struct MenuChoice {
  std::string id;
  TrayTarget* target;
};

class AyatanaTray final : public TrayIndicator {
 public:
  AyatanaTray(GObjectPtr<AppIndicator> indicator, GtkWidget* menu, std::string icon_dir)
      : indicator_(std::move(indicator)), menu_(menu), icon_dir_(std::move(icon_dir)) {}
  ~AyatanaTray() override {
    indicator_.reset();
    if (menu_)
      gtk_widget_destroy(menu_);
    g_object_unref(menu_);
    const std::string icon = icon_dir_ + "/" + kIconName + ".png";
    g_unlink(icon.c_str());
    g_rmdir(icon_dir_.c_str());
  }

 private:
  GObjectPtr<AppIndicator> indicator_;
  GtkWidget* menu_;  // one reference held (sunk) by us
  std::string icon_dir_;
};

// The indicator, with one change: when no tray host is running, the library falls back to
// an old-style status icon, which exists only on X11. On a Wayland desktop without a tray
// host (GNOME without an extension, a bare compositor) there is then no tray item, and the
// fallback would only log a critical warning; the item registers as soon as a host comes.
struct VantiroIndicator {
  AppIndicator parent;
};
struct VantiroIndicatorClass {
  AppIndicatorClass parent_class;
};
// GObject's type macro casts its functions the C way.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
G_DEFINE_TYPE(VantiroIndicator, vantiro_indicator, APP_INDICATOR_TYPE)
#pragma GCC diagnostic pop

GtkStatusIcon* (*library_fallback)(AppIndicator*) = nullptr;

GtkStatusIcon* fallback_on_x11_only(AppIndicator* indicator) {
#ifdef GDK_WINDOWING_X11
  if (library_fallback && GDK_IS_X11_DISPLAY(gdk_display_get_default()))
    return library_fallback(indicator);
#endif
  return nullptr;
}

void vantiro_indicator_class_init(VantiroIndicatorClass* klass) {
  AppIndicatorClass* base = APP_INDICATOR_CLASS(klass);
  library_fallback = base->fallback;
  base->fallback = &fallback_on_x11_only;
}

void vantiro_indicator_init(VantiroIndicator*) {}

// The indicator takes its image from a file: a private folder for this process.
Result<std::string> write_icon(const std::string& icon_png) {
  const std::string dir =
      std::string(g_get_user_runtime_dir()) + "/vantiro-tray-" + std::to_string(getpid());
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0)
    return make_error("cannot create the tray icon folder " + dir);
  const std::string path = dir + "/" + kIconName + ".png";
  GErrorSlot error;
  if (!g_file_set_contents(path.c_str(), icon_png.data(), static_cast<gssize>(icon_png.size()),
                           error.out())) {
    return make_error(std::string("cannot write the tray icon: ") + error.message());
  }
  return dir;
}

}  // namespace

Result<std::unique_ptr<TrayIndicator>> create_tray_indicator(const std::string& icon_png,
                                                             TrayTarget& target) {
  if (icon_png.empty())
    return make_error("the tray icon is missing from the program");
  auto icon_dir = write_icon(icon_png);
  if (!icon_dir)
    return make_error(icon_dir.error());

  GtkWidget* menu = gtk_menu_new();
  if (!menu)
    return make_error("cannot create the tray menu");
  g_object_ref_sink(menu);
  for (const auto& entry : tray_entries()) {
    GtkWidget* item = entry.id.empty()
                          ? gtk_separator_menu_item_new()
                          : gtk_menu_item_new_with_label(std::string(entry.label).c_str());
    if (!item) {
      g_object_unref(menu);
      return make_error("cannot create the tray menu item \"" + std::string(entry.label) + "\"");
    }
    if (!entry.id.empty()) {
      g_signal_connect_data(
          item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
            auto* choice = static_cast<MenuChoice*>(data);
            handle_tray_item(choice->id, *choice->target);
          }),
          new MenuChoice{std::string(entry.id), &target},
          [](gpointer data, GClosure*) { delete static_cast<MenuChoice*>(data); },
          G_CONNECT_DEFAULT);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_widget_show_all(menu);

  // The image is named by its absolute path: with an icon theme path instead, the library's
  // fallback (used when no tray host is running) reads past the theme's search path.
  const std::string icon_path = *icon_dir + "/" + kIconName + ".png";
  // What app_indicator_new() does, with the type above.
  GObjectPtr<AppIndicator> indicator(
      APP_INDICATOR(g_object_new(vantiro_indicator_get_type(), "id", kIndicatorId, "category",
                                 "ApplicationStatus", "icon-name", icon_path.c_str(), nullptr)));
  if (!indicator) {
    g_object_unref(menu);
    return make_error("cannot create the tray item");
  }
  // The item's title is what tray hosts show as its tooltip.
  app_indicator_set_title(indicator.get(), std::string(kTrayTooltip).c_str());
  app_indicator_set_menu(indicator.get(), GTK_MENU(menu));
  app_indicator_set_status(indicator.get(), APP_INDICATOR_STATUS_ACTIVE);
  return std::unique_ptr<TrayIndicator>(
      std::make_unique<AyatanaTray>(std::move(indicator), menu, *icon_dir));
}

}  // namespace vantiro::desktop

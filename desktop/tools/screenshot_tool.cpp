// vantiro-screenshot FILE.png — saves the whole X display as a PNG (used by `make run` on
// a virtual display and by the end-to-end tests to show what the window looks like).
#include <gtk/gtk.h>

#include <cstdio>

#include "platform/linux/gobject_ptr.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vantiro-screenshot FILE.png\n");
    return 2;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "vantiro-screenshot: no display\n");
    return 1;
  }
  GdkWindow* root = gdk_get_default_root_window();
  vantiro::desktop::GObjectPtr<GdkPixbuf> image(gdk_pixbuf_get_from_window(
      root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root)));
  vantiro::desktop::GErrorSlot error;
  if (!image || !gdk_pixbuf_save(image.get(), argv[1], "png", error.out(), nullptr)) {
    std::fprintf(stderr, "vantiro-screenshot: %s\n",
                 image ? error.message() : "cannot read the display");
    return 1;
  }
  return 0;
}

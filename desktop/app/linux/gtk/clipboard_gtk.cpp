/*
 * Puts text or an image on the desktop's CLIPBOARD selection. Text goes over as it stands, while
 * PNG bytes are first decoded in full, so image data that fails to decode returns an error and
 * leaves the clipboard's current content alone.
 */
#include "app/linux/gtk/clipboard_gtk.hpp"

#include <gtk/gtk.h>

#include "platform/linux/gobject_ptr.hpp"

namespace vantiro::desktop {

Status GtkClipboard::set_text(const std::string& text) {
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.data(),
                         static_cast<gint>(text.size()));
  return {};
}

Status GtkClipboard::set_png(const std::string& png) {
  GErrorSlot error;
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", error.out()));
  if (!loader)
    return make_error(error.message());
  if (!gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png.data()),
                               png.size(), error.out())) {
    gdk_pixbuf_loader_close(loader.get(), nullptr);  // a loader must be closed before it goes
    return make_error(error.message());
  }
  // Closing marks the end of the input and can still fail, so the pixbuf is fetched only after it.
  if (!gdk_pixbuf_loader_close(loader.get(), error.out()))
    return make_error(error.message());
  // Borrowed from the loader; the clipboard takes its own reference, so the image outlives the
  // loader.
  GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!image)
    return make_error("the image could not be decoded");
  gtk_clipboard_set_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), image);
  return {};
}

}  // namespace vantiro::desktop

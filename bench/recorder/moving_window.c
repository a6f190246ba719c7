/* A full-screen window whose colour changes with every frame the compositor asks for
 * (60 a second on sway's headless output): a screen that moves faster than a recording
 * keeps it. Runs until killed. Built by run.sh with the GTK 3 the desktop already needs. */
#include <gtk/gtk.h>

static guint frame_number;

static gboolean next_frame(GtkWidget* widget, GdkFrameClock* clock, gpointer data) {
  (void)clock;
  (void)data;
  ++frame_number;
  gtk_widget_queue_draw(widget);
  return G_SOURCE_CONTINUE;
}

static gboolean draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  (void)widget;
  (void)data;
  const guint colour = (frame_number * 0x3f7a19u) & 0xffffffu;
  cairo_set_source_rgb(cr, ((colour >> 16) & 0xff) / 255.0, ((colour >> 8) & 0xff) / 255.0,
                       (colour & 0xff) / 255.0);
  cairo_paint(cr);
  return TRUE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* area = gtk_drawing_area_new();
  gtk_container_add(GTK_CONTAINER(window), area);
  g_signal_connect(area, "draw", G_CALLBACK(draw), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_add_tick_callback(area, next_frame, NULL, NULL);
  gtk_window_fullscreen(GTK_WINDOW(window));
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

// Draws the application icon (a rounded tile with a blue-violet gradient and a white "V")
// at the sizes the program ships: 32x32.png, 128x128.png and 128x128@2x.png (256 px), and
// 16, 24, 48, 64 and 512 px for the hicolor theme of the installed package.
// Built and run by generate.sh; the PNGs are kept in the repository.
#include <cairo.h>

#include <cstdio>
#include <string>

namespace {

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -1.5708, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, 1.5708);
  cairo_arc(cr, x + r, y + h - r, r, 1.5708, 3.14159);
  cairo_arc(cr, x + r, y + r, r, 3.14159, 4.71239);
  cairo_close_path(cr);
}

bool draw(int size, const std::string& path) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  const double s = size;
  rounded_rect(cr, s * 0.04, s * 0.04, s * 0.92, s * 0.92, s * 0.2);
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, s, s);
  cairo_pattern_add_color_stop_rgb(gradient, 0, 0.23, 0.51, 0.96);  // #3b82f6
  cairo_pattern_add_color_stop_rgb(gradient, 1, 0.55, 0.36, 0.96);  // #8b5cf6
  cairo_set_source(cr, gradient);
  cairo_fill(cr);
  cairo_pattern_destroy(gradient);

  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, s * 0.12);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, s * 0.28, s * 0.28);
  cairo_line_to(cr, s * 0.5, s * 0.74);
  cairo_line_to(cr, s * 0.72, s * 0.28);
  cairo_stroke(cr);

  cairo_destroy(cr);
  const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : ".";
  bool ok = draw(32, dir + "/32x32.png") && draw(128, dir + "/128x128.png") &&
            draw(256, dir + "/128x128@2x.png");
  // The other sizes of the hicolor theme, installed by the package.
  for (const int size : {16, 24, 48, 64, 512}) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size) + ".png";
    ok = ok && draw(size, dir + "/" + name);
  }
  if (!ok)
    std::fprintf(stderr, "generate: could not write the icons\n");
  return ok ? 0 : 1;
}

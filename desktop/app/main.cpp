// vantiro-desktop: the desktop program.
#include "app/startup.hpp"

int main(int argc, char** argv) {
  return vantiro::desktop::run_desktop(argc, argv);
}

// vantiro-render-worker: renders PPTX decks to one PNG per slide with LibreOfficeKit.
//
// Started by the service's render pool, one per core, each with its own LibreOffice
// profile (LibreOffice refuses to share one between processes and then fails silently).
// Protocol, one line each way, tab-separated, on stdin and on the original stdout:
//   -> "render\t<deck path>\t<output folder>\t<dpi>\n"
//   <- "ok\t<slide count>\n"  or  "error\t<reason>\n"
// The worker prints "ready\n" once LibreOffice is loaded. LibreOffice writes its own
// diagnostics to stdout, so the protocol moves to a private descriptor and stdout is
// pointed at stderr. The worker ends when its stdin closes.
// Tiled rendering is part of the "unstable" API, stable in practice since LibreOffice 5.
#define LOK_USE_UNSTABLE_API
#include <LibreOfficeKit/LibreOfficeKitEnums.h>
#include <LibreOfficeKit/LibreOfficeKit.hxx>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <unistd.h>
#include <csignal>

#include "deck/png_encoder.hpp"
#include "vantiro/unique_fd.hpp"

namespace {

constexpr char kInstallPath[] = "/usr/lib/libreoffice/program";
constexpr int kMaxSlides = 300;
constexpr long kTwipsPerInch = 1440;
// A picture larger than this is refused: it would take gigabytes of memory.
constexpr long long kMaxPixelsPerSlide = 40'000'000;

int g_reply_fd = -1;

void reply(const std::string& line) {
  std::string text = line + "\n";
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = vantiro::retry_eintr([&] { return ::write(g_reply_fd, data, left); });
    if (n <= 0)
      std::exit(1);
    data += n;
    left -= static_cast<size_t>(n);
  }
}

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t tab = line.find('\t', start);
    parts.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
    if (tab == std::string::npos)
      break;
    start = tab + 1;
  }
  return parts;
}

std::string render(lok::Office& office, const std::string& deck, const std::string& out_dir,
                   int dpi) {
  std::unique_ptr<lok::Document> doc(office.documentLoad(deck.c_str()));
  if (!doc) {
    char* err = office.getError();
    std::string reason = err ? err : "";
    std::free(err);
    std::cerr << "render worker: load failed: " << reason << "\n";
    return "error\tthe deck could not be opened";
  }
  doc->initializeForRendering("{}");
  int parts = doc->getParts();
  if (parts <= 0)
    return "error\tthe deck has no slides";
  if (parts > kMaxSlides)
    return "error\tthe deck has too many slides";
  const bool bgra = doc->getTileMode() == LOK_TILEMODE_BGRA;
  for (int part = 0; part < parts; ++part) {
    doc->setPart(part);
    long width_twips = 0;
    long height_twips = 0;
    doc->getDocumentSize(&width_twips, &height_twips);
    long width = width_twips * dpi / kTwipsPerInch;
    long height = height_twips * dpi / kTwipsPerInch;
    if (width <= 0 || height <= 0 || width * height > kMaxPixelsPerSlide)
      return "error\tthe slide size is out of range";
    std::vector<unsigned char> rgba(static_cast<size_t>(width * height * 4));
    doc->paintTile(rgba.data(), static_cast<int>(width), static_cast<int>(height), 0, 0,
                   static_cast<int>(width_twips), static_cast<int>(height_twips));
    // Premultiplied colour over a white page: channel + (255 - alpha).
    std::vector<std::uint8_t> rgb(static_cast<size_t>(width * height * 3));
    for (size_t i = 0, n = static_cast<size_t>(width * height); i < n; ++i) {
      const unsigned char* px = &rgba[i * 4];
      int white = 255 - px[3];
      int r = bgra ? px[2] : px[0];
      int b = bgra ? px[0] : px[2];
      rgb[i * 3 + 0] = static_cast<std::uint8_t>(std::min(255, r + white));
      rgb[i * 3 + 1] = static_cast<std::uint8_t>(std::min(255, px[1] + white));
      rgb[i * 3 + 2] = static_cast<std::uint8_t>(std::min(255, b + white));
    }
    auto png = vantiro::service::encode_png_rgb24(
        rgb.data(), static_cast<int>(width), static_cast<int>(height), static_cast<int>(width * 3));
    if (!png)
      return "error\t" + png.error();
    char name[32];
    std::snprintf(name, sizeof name, "slide_%02d.png", part + 1);
    std::FILE* file = std::fopen((std::filesystem::path(out_dir) / name).c_str(), "wb");
    if (file == nullptr)
      return "error\tcannot write the picture";
    bool written = std::fwrite(png->data(), 1, png->size(), file) == png->size();
    written = std::fclose(file) == 0 && written;
    if (!written)
      return "error\tcannot write the picture";
  }
  return "ok\t" + std::to_string(parts);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: vantiro-render-worker <profile folder>\n";
    return 2;
  }
  // A worker never outlives the service that started it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  g_reply_fd = ::dup(STDOUT_FILENO);
  if (g_reply_fd < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
    return 1;

  std::string profile_url = "file://" + std::filesystem::absolute(argv[1]).string();
  std::unique_ptr<lok::Office> office(lok::lok_cpp_init(kInstallPath, profile_url.c_str()));
  if (!office) {
    std::cerr << "render worker: LibreOfficeKit did not start\n";
    return 1;
  }
  reply("ready");

  std::string line;
  while (std::getline(std::cin, line)) {
    auto parts = split_tabs(line);
    if (parts.size() != 4 || parts[0] != "render") {
      reply("error\tbad request");
      continue;
    }
    int dpi = std::atoi(parts[3].c_str());
    if (dpi < 10 || dpi > 600) {
      reply("error\tbad dpi");
      continue;
    }
    reply(render(*office, parts[1], parts[2], dpi));
  }
  // LibreOffice's own shutdown is slow and sometimes crashes; the process is ending anyway.
  std::_Exit(0);
}

// vantiro-render-worker: renders PPTX decks to one PNG per slide with LibreOfficeKit.
//
// Started by the service's render pool, one per core, each with its own LibreOffice
// profile (LibreOffice refuses to share one between processes and then fails silently).
// Its lines are in workers/worker_protocol.hpp; it says "ready" once LibreOffice is loaded.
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

#include "util/png_encoder.hpp"
#include "vantiro/program_info.hpp"
#include "workers/worker_channel.hpp"
#include "workers/worker_protocol.hpp"

namespace {

constexpr char kInstallPath[] = "/usr/lib/libreoffice/program";
constexpr int kMaxSlides = 300;
constexpr long kTwipsPerInch = 1440;
// A picture larger than this is refused: it would take gigabytes of memory.
constexpr long long kMaxPixelsPerSlide = 40'000'000;

namespace workers = vantiro::service::workers;

const vantiro::ProgramHelp kHelp{
    "vantiro-render-worker", "PROFILE-FOLDER",
    "Renders decks to pictures for vantiro-service, which starts it with a LibreOffice\n"
    "profile of its own and sends its requests on standard input.\n"};

std::string render(lok::Office& office, const std::string& deck, const std::string& out_dir,
                   int dpi) {
  std::unique_ptr<lok::Document> doc(office.documentLoad(deck.c_str()));
  if (!doc) {
    char* err = office.getError();
    std::string reason = err ? err : "";
    std::free(err);
    std::cerr << "render worker: load failed: " << reason << "\n";
    return workers::error_answer("the deck could not be opened");
  }
  doc->initializeForRendering("{}");
  int parts = doc->getParts();
  if (parts <= 0)
    return workers::error_answer("the deck has no slides");
  if (parts > kMaxSlides)
    return workers::error_answer("the deck has too many slides");
  const bool bgra = doc->getTileMode() == LOK_TILEMODE_BGRA;
  for (int part = 0; part < parts; ++part) {
    doc->setPart(part);
    long width_twips = 0;
    long height_twips = 0;
    doc->getDocumentSize(&width_twips, &height_twips);
    long width = width_twips * dpi / kTwipsPerInch;
    long height = height_twips * dpi / kTwipsPerInch;
    if (width <= 0 || height <= 0 || width * height > kMaxPixelsPerSlide)
      return workers::error_answer("the slide size is out of range");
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
      return workers::error_answer(png.error());
    char name[32];
    std::snprintf(name, sizeof name, "slide_%02d.png", part + 1);
    std::FILE* file = std::fopen((std::filesystem::path(out_dir) / name).c_str(), "wb");
    if (file == nullptr)
      return workers::error_answer("cannot write the picture");
    bool written = std::fwrite(png->data(), 1, png->size(), file) == png->size();
    written = std::fclose(file) == 0 && written;
    if (!written)
      return workers::error_answer("cannot write the picture");
  }
  return workers::ok_answer(std::to_string(parts));
}

}  // namespace

int main(int argc, char** argv) {
  if (auto answered = vantiro::answer_version_or_help(argc, argv, kHelp))
    return *answered;
  if (argc != 2) {
    std::cerr << "usage: vantiro-render-worker <profile folder>\n";
    return 2;
  }
  auto channel = workers::WorkerChannel::open();
  if (!channel)
    return 1;

  std::string profile_url = "file://" + std::filesystem::absolute(argv[1]).string();
  std::unique_ptr<lok::Office> office(lok::lok_cpp_init(kInstallPath, profile_url.c_str()));
  if (!office) {
    std::cerr << "render worker: LibreOfficeKit did not start\n";
    return 1;
  }
  channel->answer(workers::kReady);

  while (auto line = channel->next_request()) {
    const auto request = workers::parse_render_request(*line);
    channel->answer(request ? render(*office, request->deck, request->out_folder, request->dpi)
                            : workers::error_answer(request.error()));
  }
  // LibreOffice's own shutdown is slow and sometimes crashes; the process is ending anyway.
  std::_Exit(0);
}

// vantiro-ocr-worker: reads the text on screen pictures with Tesseract.
//
// Started by a generation for the pictures of one recording. Its lines are in
// workers/worker_protocol.hpp; it says "ready" once the English model is loaded. It runs
// on one thread (OMP_THREAD_LIMIT=1 is set by the service): Tesseract's
// OpenMP threads make it slower on a busy machine, and generations already fill the cores.
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "screens/text_lines.hpp"
#include "vantiro/program_info.hpp"
#include "workers/worker_channel.hpp"
#include "workers/worker_protocol.hpp"

namespace {

using namespace vantiro::service::screens;
namespace workers = vantiro::service::workers;

const vantiro::ProgramHelp kHelp{
    "vantiro-ocr-worker", "",
    "Reads the text on screen pictures for vantiro-service, which starts it and sends its\n"
    "requests on standard input.\n"};

// A screen picture larger than this is not a screen.
constexpr long long kMaxPixels = 40'000'000;
constexpr size_t kMaxAnswerBytes = 60'000;
// A picture narrower than this is a part of a screen (the shared slide cut out of a
// meeting app's window), its text smaller than Tesseract reads well: it is read at twice
// its size. A full screen's text is large enough as it is, and reading it larger costs
// time for nothing.
constexpr int kSmallWidth = 1000;

struct PixDeleter {
  void operator()(Pix* pix) const { pixDestroy(&pix); }
};
struct TextDeleter {
  void operator()(char* text) const { delete[] text; }
};

PixelBox box_of(const tesseract::ResultIterator& it, tesseract::PageIteratorLevel level) {
  int left = 0, top = 0, right = 0, bottom = 0;
  it.BoundingBox(level, &left, &top, &right, &bottom);
  return PixelBox{left, top, right - left, bottom - top};
}

std::string read_page(tesseract::TessBaseAPI& api, const std::string& path) {
  std::unique_ptr<Pix, PixDeleter> pix(pixRead(path.c_str()));
  if (!pix)
    return workers::error_answer("the picture could not be opened");
  int width = pixGetWidth(pix.get()), height = pixGetHeight(pix.get());
  if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > kMaxPixels)
    return workers::error_answer("the picture size is out of range");
  if (width < kSmallWidth) {
    std::unique_ptr<Pix, PixDeleter> larger(pixScale(pix.get(), 2.0F, 2.0F));
    if (larger) {
      pix = std::move(larger);
      width = pixGetWidth(pix.get());
      height = pixGetHeight(pix.get());
    }
  }
  api.SetImage(pix.get());
  api.SetSourceResolution(96);  // screens, not scans: spares the guess and its log line
  if (api.Recognize(nullptr) != 0) {
    api.Clear();
    return workers::error_answer("the text could not be read");
  }
  ReadPage page{width, height, {}};
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (it) {
    ReadLine* line = nullptr;
    do {
      if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
        page.lines.push_back(ReadLine{box_of(*it, tesseract::RIL_TEXTLINE), {}});
        line = &page.lines.back();
      }
      std::unique_ptr<char, TextDeleter> text(it->GetUTF8Text(tesseract::RIL_WORD));
      if (line != nullptr && text && *text.get() != '\0')
        line->words.push_back(ReadWord{text.get(), box_of(*it, tesseract::RIL_WORD),
                                       it->Confidence(tesseract::RIL_WORD)});
    } while (it->Next(tesseract::RIL_WORD));
  }
  api.Clear();
  std::erase_if(page.lines, [](const ReadLine& l) { return l.words.empty(); });
  // The service reads answers of up to 64 KiB; a screen full of small text loses its
  // last lines (headings sit at the top).
  std::string json = page_to_json(page);
  while (json.size() > kMaxAnswerBytes && !page.lines.empty()) {
    page.lines.resize(page.lines.size() * 9 / 10);
    json = page_to_json(page);
  }
  return workers::ok_answer(json);
}

}  // namespace

int main(int argc, char** argv) {
  if (auto answered = vantiro::answer_version_or_help(argc, argv, kHelp))
    return *answered;
  // OpenMP reads its limit when the library loads, before main: the worker starts itself
  // again with the limit set when the service did not set it.
  if (const char* limit = std::getenv("OMP_THREAD_LIMIT");
      limit == nullptr || std::string(limit) != "1") {
    ::setenv("OMP_THREAD_LIMIT", "1", 1);
    ::execv("/proc/self/exe", argv);  // on failure it simply runs with more threads
  }
  auto channel = workers::WorkerChannel::open();
  if (!channel)
    return 1;
  tesseract::TessBaseAPI api;
  if (api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) {
    std::cerr << "ocr worker: the English model did not load\n";
    return 1;
  }
  // Sparse text: slides and documents are blocks of short lines, and every line box is
  // wanted, also the small ones near the edges that are then left out on purpose.
  api.SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
  channel->answer(workers::kReady);
  while (auto line = channel->next_request()) {
    const auto picture = workers::parse_read_request(*line);
    channel->answer(picture ? read_page(api, *picture)
                            : workers::error_answer(workers::kBadRequest));
  }
  api.End();
  return 0;
}

// Slide pictures: a generated deck opens in LibreOffice and gives one PNG per slide; a
// worker that crashes or hangs fails only the request it was serving.
#include <sys/stat.h>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "deck/pptx_writer.hpp"
#include "render/render_pool.hpp"
#include "test_media.hpp"
#include "test_service.hpp"
#include "util/png_encoder.hpp"
#include "zip_reader.hpp"

namespace vantiro::service::testing {
namespace {

// Builds picture_slides + 2 slides: a title, a bullet list, then that many slides sharing one PNG,
// so small_deck(2) gives four. A failed write is recorded by EXPECT_TRUE and gives an empty
// string.
std::string small_deck(int picture_slides) {
  std::vector<std::uint8_t> rgb(160 * 90 * 3);
  // The cast keeps the low byte, so the values wrap: i = 36 gives 252 and i = 37 gives 3.
  for (size_t i = 0; i < rgb.size(); ++i)
    rgb[i] = static_cast<std::uint8_t>(i * 7);
  // Rows are packed: a stride of 480 bytes over 90 rows fills the 43200-byte buffer exactly.
  auto png = encode_png_rgb24(rgb.data(), 160, 90, 160 * 3);
  EXPECT_TRUE(png);
  std::vector<DeckSlide> slides;
  slides.push_back(DeckSlide{
      DeckSlide::Kind::kTitle, "Render check & <escapes>", "today", {}, {}, "Cover notes"});
  slides.push_back(DeckSlide{DeckSlide::Kind::kBullets, "Agenda", "", {"One", "Two"}, {}, ""});
  for (int i = 0; i < picture_slides; ++i)
    slides.push_back(
        DeckSlide{DeckSlide::Kind::kPicture, "Screen", "Shown 0:01", {}, {*png, 160, 90}, "0:01"});
  auto pptx = write_pptx(slides, DeckDesign{}, "Render check");
  EXPECT_TRUE(pptx) << pptx.error();
  return pptx ? *pptx : "";
}

TEST(RenderTest, AGeneratedDeckGivesOnePngPerSlide) {
  TestService service;
  auto http = service.client();
  std::string key = service.signed_in_key("render@example.com");
  // The empty file name makes dpi a plain form field beside the uploaded deck.
  httplib::MultipartFormDataItems items = {
      {"file", small_deck(2), "slides.pptx",
       "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {"dpi", "150", "", ""}};
  auto res = http->Post("/ai/pptx-to-images", service.key_headers(key), items);
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/zip");
  auto pictures = read_zip(res->body);
  ASSERT_TRUE(pictures);
  std::vector<std::string> names;
  for (const auto& [name, bytes] : *pictures) {
    names.push_back(name);
    // With position 0, rfind can match only at the start, so this is a prefix test for the PNG
    // signature.
    EXPECT_EQ(bytes.rfind("\x89PNG\r\n\x1a\n", 0), 0u) << name;
    // 13.33 in at 150 dpi: the width sits in the PNG header, big-endian at byte 16.
    ASSERT_GT(bytes.size(), 24u);
    // char may be signed, so each byte is cast before shifting. 2000 is stored as 00 00 07 D0, and
    // D0 would otherwise widen to a negative number and spoil the upper bytes.
    unsigned width = (static_cast<unsigned char>(bytes[16]) << 24) |
                     (static_cast<unsigned char>(bytes[17]) << 16) |
                     (static_cast<unsigned char>(bytes[18]) << 8) |
                     static_cast<unsigned char>(bytes[19]);
    EXPECT_EQ(width, 2000u) << name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"slide_01.png", "slide_02.png", "slide_03.png",
                                             "slide_04.png"}));
}

// A stand-in worker: the first request crashes it, the second hangs it, later ones work.
constexpr char kFlakyWorker[] = R"(#!/bin/sh
echo ready
while read -r command deck out dpi; do
  if [ ! -e "$1/crashed" ]; then touch "$1/crashed"; kill -SEGV $$; fi
  if [ ! -e "$1/hung" ]; then touch "$1/hung"; exec sleep 30; fi
  printf 'not really a png' > "$out/slide_01.png"
  printf 'ok\t1\n'
done
)";

TEST(RenderPoolTest, ACrashedOrHungWorkerFailsOnlyItsRequest) {
  auto folder = make_temp_folder("vantiro-render-pool-");
  std::filesystem::path worker = folder / "flaky-worker.sh";
  write_bytes(worker, kFlakyWorker);
  ::chmod(worker.c_str(), 0700);
  write_bytes(folder / "deck.pptx", "deck");

  RenderConfig config{worker, folder / "work", 1, std::chrono::seconds(10),
                      std::chrono::seconds(2)};
  RenderPool pool(config);
  auto crashed = pool.render_to_zip(folder / "deck.pptx", 150);
  EXPECT_FALSE(crashed);
  auto hung = pool.render_to_zip(folder / "deck.pptx", 150);
  EXPECT_FALSE(hung);
  auto fine = pool.render_to_zip(folder / "deck.pptx", 150);
  ASSERT_TRUE(fine) << fine.error();
  auto entries = read_zip(read_bytes(fine->file));
  ASSERT_TRUE(entries);
  EXPECT_EQ(entries->size(), 1u);
  EXPECT_EQ(entries->count("slide_01.png"), 1u);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vantiro::service::testing

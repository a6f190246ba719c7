/*
 * Cuts an area out of a PNG picture and encodes it as a PNG again. The area arrives as shares of
 * the picture's size, becomes pixel edges, and each edge is then shifted a few pixels to where the
 * slide's background begins. The decoded pixels stay in one packed buffer that both the edge
 * search and the encoder read.
 */
#include "screens/picture_crop.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include "util/ffmpeg_handles.hpp"
#include "util/png_encoder.hpp"

namespace vantiro::service {
namespace {

// How far an edge may move while it is fitted to the slide (the small looks' cells are
// ten pixels of a 1280-wide picture), and what counts as the slide's background there.
constexpr int kFitReach = 14;
// The largest grey difference that still counts as background: around 200, greys 176 to 224 match.
constexpr int kBackgroundLevel = 24;
constexpr double kBackgroundShare = 0.5;

struct Rgb {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // packed RGB24
  // The weights add up to 1000, so the result stays within 0 to 255 and can index the 256 counters
  // in fit_edges.
  int grey(int x, int y) const {
    const std::uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
    return (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000;
  }
};

Result<Rgb> decode_png(const std::string& png) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_PNG);
  if (codec == nullptr)
    return make_error("no PNG decoder");
  std::unique_ptr<AVCodecContext, CodecDeleter> ctx(avcodec_alloc_context3(codec));
  std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
  if (!ctx || !packet || !frame || avcodec_open2(ctx.get(), codec, nullptr) < 0)
    return make_error("PNG decoder failed");
  // The packet gets its own copy because the decoder may read past the data, and av_new_packet
  // adds the padding for that.
  if (av_new_packet(packet.get(), static_cast<int>(png.size())) < 0)
    return make_error("out of memory");
  std::copy(png.begin(), png.end(), packet->data);
  if (avcodec_send_packet(ctx.get(), packet.get()) < 0 ||
      avcodec_receive_frame(ctx.get(), frame.get()) < 0)
    return make_error("the picture could not be decoded");
  Rgb out{frame->width, frame->height, {}};
  if (out.width <= 0 || out.height <= 0)
    return make_error("bad picture size");
  out.pixels.resize(static_cast<size_t>(out.width) * out.height * 3);
  // Source and target sizes are equal, so this changes only the pixel format, whatever the PNG
  // stored.
  std::unique_ptr<SwsContext, SwsDeleter> sws(sws_getContext(
      frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), out.width, out.height,
      AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr));
  if (!sws)
    return make_error("cannot convert the picture");
  std::uint8_t* planes[4] = {out.pixels.data(), nullptr, nullptr, nullptr};
  int strides[4] = {out.width * 3, 0, 0, 0};
  sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
  return out;
}

struct PixelEdges {
  int left, top, right, bottom;  // right and bottom exclusive
};

// Moves each edge onto the slide's edge: out while the line beyond is the slide's
// background, then in while the line is not (a frame drawn around the shared screen).
PixelEdges fit_edges(const Rgb& rgb, PixelEdges e) {
  // The background is the commonest grey inside the area, sampled at every second pixel both ways;
  // on a tie the darker grey wins.
  std::vector<int> counts(256, 0);
  for (int y = e.top; y < e.bottom; y += 2)
    for (int x = e.left; x < e.right; x += 2)
      ++counts[rgb.grey(x, y)];
  const int background =
      static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin());
  auto row_like = [&](int y, int x0, int x1) {
    int like = 0;
    for (int x = x0; x < x1; ++x)
      like += std::abs(rgb.grey(x, y) - background) <= kBackgroundLevel ? 1 : 0;
    return like >= kBackgroundShare * (x1 - x0);
  };
  auto column_like = [&](int x, int y0, int y1) {
    int like = 0;
    for (int y = y0; y < y1; ++y)
      like += std::abs(rgb.grey(x, y) - background) <= kBackgroundLevel ? 1 : 0;
    return like >= kBackgroundShare * (y1 - y0);
  };
  // Reach is measured from these first edges, so no edge ends more than 14 pixels from where it
  // began. Once an edge has moved out, the line just inside it is background, so its inward loop
  // stops at once.
  const PixelEdges start = e;
  while (e.top > 0 && start.top - e.top < kFitReach && row_like(e.top - 1, e.left, e.right))
    --e.top;
  // With a 3-pixel frame starting at row 100, rows 100 to 102 fail the test and the top settles at
  // 103. At least one row is kept.
  while (e.top - start.top < kFitReach && e.top < e.bottom - 1 && !row_like(e.top, e.left, e.right))
    ++e.top;
  while (e.bottom < rgb.height && e.bottom - start.bottom < kFitReach &&
         row_like(e.bottom, e.left, e.right))
    ++e.bottom;
  while (start.bottom - e.bottom < kFitReach && e.bottom > e.top + 1 &&
         !row_like(e.bottom - 1, e.left, e.right))
    --e.bottom;
  // Columns are judged over the rows already fitted, so frame lines cut off above and below no
  // longer count.
  while (e.left > 0 && start.left - e.left < kFitReach && column_like(e.left - 1, e.top, e.bottom))
    --e.left;
  while (e.left - start.left < kFitReach && e.left < e.right - 1 &&
         !column_like(e.left, e.top, e.bottom))
    ++e.left;
  while (e.right < rgb.width && e.right - start.right < kFitReach &&
         column_like(e.right, e.top, e.bottom))
    ++e.right;
  while (start.right - e.right < kFitReach && e.right > e.left + 1 &&
         !column_like(e.right - 1, e.top, e.bottom))
    --e.right;
  return e;
}

}  // namespace

Result<DeckPicture> crop_picture(const DeckPicture& picture, const AreaShare& area) {
  auto rgb = decode_png(picture.png);
  if (!rgb)
    return make_error(rgb.error());
  // Rounds to the nearest pixel and clamps: 0.25 of 1282 is 320.5 and gives 321, while a share
  // above 1 gives the full size.
  auto at = [](double share, int size) {
    return std::clamp(static_cast<int>(share * size + 0.5), 0, size);
  };
  PixelEdges e{at(area.left, rgb->width), at(area.top, rgb->height), at(area.right, rgb->width),
               at(area.bottom, rgb->height)};
  // This also refuses reversed edges, so fit_edges always has pixels to sample.
  if (e.right - e.left < 16 || e.bottom - e.top < 16)
    return make_error("the area is too small");
  e = fit_edges(*rgb, e);
  // Even sizes, as every picture of a deck has.
  const int width = (e.right - e.left) & ~1, height = (e.bottom - e.top) & ~1;
  // Checked again because fitting can shrink the area: 40 rows losing 14 at both ends leave 12.
  if (width < 16 || height < 16)
    return make_error("the area is too small");
  const std::uint8_t* first = &rgb->pixels[(static_cast<size_t>(e.top) * rgb->width + e.left) * 3];
  // The stride is the full picture's row, not the crop's, so the encoder steps through the large
  // buffer without a copy.
  auto png = encode_png_rgb24(first, width, height, rgb->width * 3);
  if (!png)
    return make_error(png.error());
  return DeckPicture{std::move(*png), width, height};
}

}  // namespace vantiro::service

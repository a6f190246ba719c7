/*
 * Encodes one RGB24 picture as PNG with FFmpeg and returns the bytes of the image file. The
 * context, frame and packet belong to unique_ptrs, so each early return frees them. One frame goes
 * in, then the end of input, and then the packets are collected.
 */
#include "util/png_encoder.hpp"

#include <memory>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

#include "util/ffmpeg_handles.hpp"

namespace vantiro::service {

Result<std::string> encode_png_rgb24(const std::uint8_t* pixels, int width, int height,
                                     int stride) {
  // RGB24 takes three bytes per pixel, so a row of 100 pixels needs a stride of at least 300; a
  // larger one means padding after each row.
  if (width <= 0 || height <= 0 || stride < width * 3)
    return make_error("bad picture size");
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
  if (codec == nullptr)
    return make_error("no PNG encoder");
  std::unique_ptr<AVCodecContext, CodecDeleter> ctx(avcodec_alloc_context3(codec));
  if (!ctx)
    return make_error("out of memory");
  ctx->width = width;
  ctx->height = height;
  ctx->pix_fmt = AV_PIX_FMT_RGB24;
  ctx->time_base = AVRational{1, 1};
  if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
    return make_error("PNG encoder failed");

  std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
  if (!frame || !packet)
    return make_error("out of memory");
  frame->width = width;
  frame->height = height;
  frame->format = AV_PIX_FMT_RGB24;
  // The encoder only reads the frame, so it may point at the caller's pixels.
  frame->data[0] = const_cast<std::uint8_t*>(pixels);
  // The frame has no reference-counted buffer of its own, so freeing it leaves the caller's pixels
  // alone.
  frame->linesize[0] = stride;

  if (avcodec_send_frame(ctx.get(), frame.get()) < 0)
    return make_error("PNG encoding failed");
  // A null frame marks the end of input; the loop below then drains the encoder until it has no
  // more packets.
  if (avcodec_send_frame(ctx.get(), nullptr) < 0)
    return make_error("PNG encoding failed");
  std::string out;
  while (avcodec_receive_packet(ctx.get(), packet.get()) == 0) {
    out.append(reinterpret_cast<const char*>(packet->data), static_cast<size_t>(packet->size));
    av_packet_unref(packet.get());
  }
  if (out.empty())
    return make_error("PNG encoding produced nothing");
  return out;
}

}  // namespace vantiro::service

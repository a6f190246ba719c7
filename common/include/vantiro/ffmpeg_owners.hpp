#pragma once
// Owners for FFmpeg's handles, for every program that reads or writes media: each frees
// its handle with the call FFmpeg pairs with the one that made it. The includer links the
// libraries whose handles it keeps (libavutil, libavcodec, libavformat, libswresample);
// only its compiler needs all of their headers.
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

namespace vantiro::ffmpeg {

struct CodecContextFree {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct DictionaryFree {
  void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};
struct AudioFifoFree {
  void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};
struct SwrFree {
  void operator()(SwrContext* context) const { swr_free(&context); }
};
// A container opened for reading (avformat_open_input).
struct InputFormatClose {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
// A container made for writing (avformat_alloc_output_context2) with the file that
// avio_open gave it, if any: a file still open is closed as it is, without a trailer.
struct OutputFormatFree {
  void operator()(AVFormatContext* context) const {
    if (context->pb != nullptr)
      avio_closep(&context->pb);
    avformat_free_context(context);
  }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using DictionaryPtr = std::unique_ptr<AVDictionary, DictionaryFree>;
using AudioFifoPtr = std::unique_ptr<AVAudioFifo, AudioFifoFree>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFree>;
using InputFormatPtr = std::unique_ptr<AVFormatContext, InputFormatClose>;
using OutputFormatPtr = std::unique_ptr<AVFormatContext, OutputFormatFree>;

}  // namespace vantiro::ffmpeg

#pragma once
// An opened encoder and the file's track it fills: frames go in, and the packets that come
// out are written to the muxer. A failure marks the writer failed, keeping its first
// error. Used by one track's input thread.
#include <functional>
#include <string>

#include "ffmpeg/ffmpeg_compat.hpp"
#include "ffmpeg/mp4_muxer.hpp"
#include "ffmpeg/writer_state.hpp"

namespace vantiro::recorder::linux_platform {

// How an encoder is named in errors: when FFmpeg lacks it, and otherwise.
struct EncoderNames {
  const char* missing;  // e.g. "AAC encoder not available"
  const char* name;     // e.g. "AAC encoder", as in "cannot open the AAC encoder"
};

class CodecTrack {
 public:
  // Sets up an encoder for `codec` (null when FFmpeg has none) with `set_up`, opens it
  // (with its headers kept apart when the file wants them so) and adds its track to
  // `muxer`. Control thread, before the file is opened.
  static Result<CodecTrack> open(const AVCodec* codec, const EncoderNames& names,
                                 const std::function<void(AVCodecContext&)>& set_up,
                                 Mp4Muxer& muxer, WriterState& state);

  AVCodecContext* encoder() const { return encoder_.get(); }

  // Changes a packet before it is written.
  using PacketAmend = std::function<void(AVPacket&)>;
  // Sends a frame (null: end of stream) and writes the packets that come out.
  void send(const AVFrame* frame, const PacketAmend& amend = {});

 private:
  CodecTrack(ffmpeg::CodecContextPtr encoder, Mp4Muxer& muxer, int stream_index,
             WriterState& state);

  ffmpeg::CodecContextPtr encoder_;
  Mp4Muxer* muxer_;
  int stream_index_;
  WriterState* state_;
  ffmpeg::PacketPtr packet_;
};

}  // namespace vantiro::recorder::linux_platform

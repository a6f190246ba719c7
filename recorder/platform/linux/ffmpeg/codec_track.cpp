/*
 * Opens an FFmpeg encoder, registers its track with the muxer, then pumps frames through it into
 * the file. Errors while opening go back to the caller, but errors while sending mark the shared
 * writer state as failed. The encoder is configured first, opened next and only then added as a
 * track.
 */
#include "ffmpeg/codec_track.hpp"

namespace vantiro::recorder::linux_platform {

Result<CodecTrack> CodecTrack::open(const AVCodec* codec, const EncoderNames& names,
                                    const std::function<void(AVCodecContext&)>& set_up,
                                    Mp4Muxer& muxer, WriterState& state) {
  if (codec == nullptr)
    return make_error(names.missing);
  ffmpeg::CodecContextPtr encoder(avcodec_alloc_context3(codec));
  if (!encoder)
    return make_error(std::string("cannot make the ") + names.name);
  set_up(*encoder);
  // Set before avcodec_open2(), where the encoder decides whether its headers go into extradata or
  // into the packets.
  if (muxer.wants_global_header())
    encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int opened = avcodec_open2(encoder.get(), codec, nullptr);
  if (opened < 0)
    return make_error(std::string("cannot open the ") + names.name + ": " +
                      ffmpeg::error_text(opened));
  // Comes after the encoder is open, because the track copies its parameters, including the
  // extradata that opening fills in.
  auto stream = muxer.add_stream(encoder.get());
  if (!stream)
    return Error{stream.error()};
  return CodecTrack(std::move(encoder), muxer, *stream, state);
}

CodecTrack::CodecTrack(ffmpeg::CodecContextPtr encoder, Mp4Muxer& muxer, int stream_index,
                       WriterState& state)
    : encoder_(std::move(encoder)),
      muxer_(&muxer),
      stream_index_(stream_index),
      state_(&state),
      packet_(av_packet_alloc()) {}

void CodecTrack::send(const AVFrame* frame, const PacketAmend& amend) {
  int result = avcodec_send_frame(encoder_.get(), frame);
  if (result < 0) {
    state_->fail("encoder error: " + ffmpeg::error_text(result));
    return;
  }
  // One frame may yield no packet or several, so this reads until the encoder has no more to give.
  while ((result = avcodec_receive_packet(encoder_.get(), packet_.get())) >= 0) {
    if (amend)
      amend(*packet_);
    const Status written = muxer_->write(packet_.get(), stream_index_, encoder_->time_base);
    av_packet_unref(packet_.get());
    if (!written) {
      state_->fail(written.error());
      return;
    }
  }
  // EAGAIN asks for another frame and EOF follows the flush by a null frame: both end the loop
  // normally.
  if (result != AVERROR(EAGAIN) && result != AVERROR_EOF)
    state_->fail("encoder error: " + ffmpeg::error_text(result));
}

}  // namespace vantiro::recorder::linux_platform

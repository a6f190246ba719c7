/*
 * Writes the encoded packets of several tracks into one fragmented MP4 file through libavformat.
 * The calls run in order: create(), add_stream() for each track, open(), which writes the header,
 * then write() for each packet and close() for the trailer. One mutex serialises open(), write()
 * and close(), because tracks write from their own threads. Under it, opened_ turns away packets
 * that come before the header or after the trailer.
 */
#include "ffmpeg/mp4_muxer.hpp"

namespace vantiro::recorder::linux_platform {

namespace {
// Fragments start at video key frames; the movie header is written with the first one.
constexpr const char* kMovFlags = "frag_keyframe+empty_moov+default_base_moof+delay_moov";
}  // namespace

Result<std::unique_ptr<Mp4Muxer>> Mp4Muxer::create(const std::string& path) {
  std::unique_ptr<Mp4Muxer> muxer(new Mp4Muxer(path));
  AVFormatContext* context = nullptr;
  const int made = avformat_alloc_output_context2(&context, nullptr, "mp4", nullptr);
  // Owned before the check, so the early return frees whatever was allocated.
  muxer->context_.reset(context);
  if (made < 0 || !muxer->context_)
    return make_error("cannot make an MP4 writer: " + ffmpeg::error_text(made));
  // Every fragment reaches the file as soon as it is complete.
  muxer->context_->flags |= AVFMT_FLAG_FLUSH_PACKETS;
  return muxer;
}

// Tells CodecTrack::open() whether the container keeps codec headers in the track's description
// instead of in the packets.
bool Mp4Muxer::wants_global_header() const {
  return (context_->oformat->flags & AVFMT_GLOBALHEADER) != 0;
}

Result<int> Mp4Muxer::add_stream(const AVCodecContext* encoder) {
  AVStream* stream = avformat_new_stream(context_.get(), nullptr);
  if (stream == nullptr)
    return make_error("cannot add a track");
  const int copied = avcodec_parameters_from_context(stream->codecpar, encoder);
  if (copied < 0)
    return make_error("cannot add a track: " + ffmpeg::error_text(copied));
  // Only a hint: avformat_write_header() may choose another time base, which is why write()
  // rescales.
  stream->time_base = encoder->time_base;
  return stream->index;
}

Status Mp4Muxer::open() {
  std::lock_guard lock(mutex_);
  // "file:" keeps a colon in the path from being read as a protocol name.
  const int opened = avio_open(&context_->pb, ("file:" + path_).c_str(), AVIO_FLAG_WRITE);
  if (opened < 0)
    return make_error("cannot write " + path_ + ": " + ffmpeg::error_text(opened));
  AVDictionary* options = nullptr;
  av_dict_set(&options, "movflags", kMovFlags, 0);
  const int written = avformat_write_header(context_.get(), &options);
  // FFmpeg leaves the options it did not use in the dictionary, so it is freed whether or not the
  // header was written.
  av_dict_free(&options);
  if (written < 0)
    return make_error("cannot write " + path_ + ": " + ffmpeg::error_text(written));
  // Set last, so that after a failed header write() refuses packets and close() writes no trailer.
  opened_ = true;
  return {};
}

Status Mp4Muxer::write(AVPacket* packet, int stream_index, AVRational time_base) {
  std::lock_guard lock(mutex_);
  if (!opened_)
    return make_error("file not open");
  packet->stream_index = stream_index;
  // Converts timestamps and duration from the encoder's units to the track's: 500 at 1/1000
  // becomes 45000 at 1/90000.
  av_packet_rescale_ts(packet, time_base, context_->streams[stream_index]->time_base);
  // Tracks are independent runs inside each fragment: no interleaving needed.
  const int written = av_write_frame(context_.get(), packet);
  if (written < 0)
    return make_error("cannot write " + path_ + ": " + ffmpeg::error_text(written));
  return {};
}

Status Mp4Muxer::close() {
  std::lock_guard lock(mutex_);
  if (!opened_)
    return {};
  // Cleared first, so a second close() does nothing, even when the trailer fails.
  opened_ = false;
  const int finished = av_write_trailer(context_.get());
  // The file is closed even after a failed trailer, whose error is then the one reported.
  const int closed = avio_closep(&context_->pb);
  if (finished < 0)
    return make_error("cannot finish " + path_ + ": " + ffmpeg::error_text(finished));
  if (closed < 0)
    return make_error("cannot finish " + path_ + ": " + ffmpeg::error_text(closed));
  return {};
}

}  // namespace vantiro::recorder::linux_platform

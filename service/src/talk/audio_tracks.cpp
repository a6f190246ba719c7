/*
 * Opens a recording with FFmpeg, counts its audio streams and decodes one of them into a single
 * vector of mono 16-bit samples. Both public functions open the file anew through the same helper,
 * so they share no state and need no order between them. In a decode, packets go from the demuxer
 * to the decoder, frames go on to the resampler, and its output is appended to the vector. The
 * vector's length is therefore also the clock: sample n stands for the time n / kSpeechRate.
 */
#include "talk/audio_tracks.hpp"

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "talk/voice_activity.hpp"
#include "util/ffmpeg_handles.hpp"

namespace vantiro::service::talk {
namespace {

using Input = ffmpeg::InputFormatPtr;

// The whitelists limit which container formats and protocols FFmpeg will use, so a file that
// points to a network address is not followed.
Result<Input> open_input(const std::filesystem::path& recording) {
  AVDictionary* raw = nullptr;
  av_dict_set(&raw, "format_whitelist", kRecordingFormats, 0);
  av_dict_set(&raw, "protocol_whitelist", "file", 0);
  ffmpeg::DictionaryPtr dict(raw);
  AVFormatContext* ctx = nullptr;
  // The explicit prefix keeps FFmpeg from reading a file name that contains a colon as some other
  // protocol.
  std::string url = "file:" + recording.string();
  // avformat_open_input frees the dictionary it is given and puts the unused options in its place,
  // so the handle must let go before the call and take back whatever pointer remains.
  raw = dict.release();
  int err = avformat_open_input(&ctx, url.c_str(), nullptr, &raw);
  dict.reset(raw);
  // Nothing leaks here: on failure FFmpeg frees the context itself and leaves ctx null.
  if (err < 0)
    return make_error("the recording could not be opened");
  Input input(ctx);
  if (avformat_find_stream_info(input.get(), nullptr) < 0)
    return make_error("the recording could not be read");
  return input;
}

// Maps a track number to a container stream number. With video at 0 and sound at 1 and 2 the
// result is {1, 2}, so track 1 is stream 2.
std::vector<int> audio_streams(const AVFormatContext& ctx) {
  std::vector<int> found;
  for (unsigned i = 0; i < ctx.nb_streams; ++i)
    if (ctx.streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
      found.push_back(static_cast<int>(i));
  return found;
}

// Keeps one converter for the whole track, because it carries samples over from one frame to the
// next. It is set up from the first frame's layout, format and rate.
class Resampler {
 public:
  Status convert(const AVFrame& frame, std::vector<int16_t>& out) {
    if (!swr_) {
      SwrContext* raw = nullptr;
      AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
      if (swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_S16, kSpeechRate,
                              const_cast<AVChannelLayout*>(&frame.ch_layout),
                              static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0,
                              nullptr) < 0)
        return make_error("cannot convert the sound");
      swr_.reset(raw);
      if (swr_init(swr_.get()) < 0)
        return make_error("cannot convert the sound");
    }
    // This is an upper bound that includes samples still held in the converter. The vector grows
    // by it and is cut back below to what was really made; a 1024-sample frame at 48 kHz gives
    // about 341 at 16 kHz.
    int room = swr_get_out_samples(swr_.get(), frame.nb_samples);
    if (room < 0)
      return make_error("cannot convert the sound");
    size_t at = out.size();
    out.resize(at + static_cast<size_t>(room));
    // Taken only after the resize, which may move the buffer.
    auto* dst = reinterpret_cast<uint8_t*>(out.data() + at);
    int made = swr_convert(swr_.get(), &dst, room, const_cast<const uint8_t**>(frame.extended_data),
                           frame.nb_samples);
    if (made < 0)
      return make_error("cannot convert the sound");
    out.resize(at + static_cast<size_t>(made));
    return {};
  }

 private:
  ffmpeg::SwrPtr swr_;
};

}  // namespace

Result<int> count_audio_tracks(const std::filesystem::path& recording) {
  auto input = open_input(recording);
  if (!input)
    return make_error(input.error());
  return static_cast<int>(audio_streams(**input).size());
}

Result<std::vector<int16_t>> decode_audio_track(const std::filesystem::path& recording, int index,
                                                double max_seconds) {
  auto input = open_input(recording);
  if (!input)
    return make_error(input.error());
  AVFormatContext& ctx = **input;
  auto streams = audio_streams(ctx);
  if (index < 0 || index >= static_cast<int>(streams.size()))
    return make_error("the recording has no such audio track");
  const int stream_index = streams[static_cast<size_t>(index)];
  // Lets the demuxer drop the packets of other streams early; the read loop still checks the
  // stream number of what arrives.
  for (unsigned i = 0; i < ctx.nb_streams; ++i)
    ctx.streams[i]->discard =
        static_cast<int>(i) == stream_index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  AVStream* stream = ctx.streams[stream_index];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (codec == nullptr)
    return make_error("the recording's sound cannot be decoded");
  ffmpeg::CodecContextPtr decoder(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0 ||
      avcodec_open2(decoder.get(), codec, nullptr) < 0)
    return make_error("the recording's sound cannot be decoded");

  ffmpeg::PacketPtr packet(av_packet_alloc());
  ffmpeg::FramePtr frame(av_frame_alloc());
  if (!packet || !frame)
    return make_error("out of memory");
  Resampler resampler;
  std::vector<int16_t> samples;
  // At the default four hours this is 14400 * 16000 = 230,400,000 samples.
  const size_t max_samples = static_cast<size_t>(max_seconds * kSpeechRate);
  // Samples placed by their time stamps: a track that starts late (the recorder places a
  // track by clock time) keeps its words at the times they were said.
  bool placed = false;
  // Takes every frame the decoder has ready. Any non-zero result, be it "needs more input" or the
  // end, ends the loop without an error; only a failed conversion is reported.
  auto drain = [&]() -> Status {
    while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
      if (!placed) {
        placed = true;
        int64_t pts = frame->best_effort_timestamp;
        // Only the first frame is placed; later ones follow it back to back. A stamp of 96000 in
        // units of 1/48000 s is 2 s, so 32000 zeros come first. Without a stamp the track starts
        // at 0.
        if (pts != AV_NOPTS_VALUE) {
          double start_s = static_cast<double>(pts) * av_q2d(stream->time_base);
          if (start_s > 0 && start_s < max_seconds)
            samples.assign(static_cast<size_t>(start_s * kSpeechRate), 0);
        }
      }
      auto st = resampler.convert(*frame, samples);
      av_frame_unref(frame.get());
      if (!st)
        return st;
      if (samples.size() >= max_samples)
        break;
    }
    return {};
  };
  // A read error ends the loop just as the end of the file does, and what was decoded so far is
  // kept.
  while (samples.size() < max_samples && av_read_frame(&ctx, packet.get()) >= 0) {
    if (packet->stream_index == stream_index) {
      int sent = avcodec_send_packet(decoder.get(), packet.get());
      av_packet_unref(packet.get());
      // A damaged packet is skipped: the rest of the track is still worth hearing.
      if (sent < 0 && sent != AVERROR(EAGAIN))
        continue;
      if (auto st = drain(); !st)
        return make_error(st.error());
    } else {
      av_packet_unref(packet.get());
    }
  }
  // A null packet tells the decoder that no more input comes, so that it hands out the frames it
  // still holds back.
  avcodec_send_packet(decoder.get(), nullptr);
  if (auto st = drain(); !st)
    return make_error(st.error());
  // Frames are converted whole, so the last one can run past the limit.
  if (samples.size() > max_samples)
    samples.resize(max_samples);
  return samples;
}

}  // namespace vantiro::service::talk

#pragma once
// FFmpeg in one place: the headers, error texts, and the shims for API differences
// between the FFmpeg versions we build against (5.1 on Debian 12; the channel-layout API
// changed in 5.1, the old one is gone in 7.0). The owners of its handles are shared with
// the service, in vantiro/ffmpeg_owners.hpp.
#include <string>

#include "vantiro/ffmpeg_owners.hpp"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/version.h>
}

#define VANTIRO_AV_CH_LAYOUT_API (LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 24, 100))

namespace vantiro::ffmpeg {

// FFmpeg's text for an error code, e.g. "No such file or directory".
inline std::string error_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  if (av_strerror(code, text, sizeof text) < 0)
    return "media library error " + std::to_string(code);
  return text;
}

// The default layout for `channels` (mono, stereo, ...) on an encoder.
inline void set_default_layout(AVCodecContext* context, int channels) {
#if VANTIRO_AV_CH_LAYOUT_API
  av_channel_layout_default(&context->ch_layout, channels);
#else
  context->channels = channels;
  context->channel_layout = static_cast<uint64_t>(av_get_default_channel_layout(channels));
#endif
}

// An audio frame's layout, copied from its encoder.
inline void copy_layout(AVFrame* frame, const AVCodecContext* context) {
#if VANTIRO_AV_CH_LAYOUT_API
  av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
#else
  frame->channels = context->channels;
  frame->channel_layout = context->channel_layout;
#endif
}

// A resampler between two packed or planar float formats; null when it cannot be made.
inline SwrPtr make_resampler(int in_rate, int in_channels, AVSampleFormat in_format, int out_rate,
                             int out_channels, AVSampleFormat out_format) {
  SwrContext* context = nullptr;
#if VANTIRO_AV_CH_LAYOUT_API
  AVChannelLayout in_layout;
  AVChannelLayout out_layout;
  av_channel_layout_default(&in_layout, in_channels);
  av_channel_layout_default(&out_layout, out_channels);
  const int made = swr_alloc_set_opts2(&context, &out_layout, out_format, out_rate, &in_layout,
                                       in_format, in_rate, 0, nullptr);
  av_channel_layout_uninit(&in_layout);
  av_channel_layout_uninit(&out_layout);
  if (made < 0)
    return nullptr;
#else
  context = swr_alloc_set_opts(nullptr, av_get_default_channel_layout(out_channels), out_format,
                               out_rate, av_get_default_channel_layout(in_channels), in_format,
                               in_rate, 0, nullptr);
#endif
  SwrPtr owned(context);
  if (!owned || swr_init(owned.get()) < 0)
    return nullptr;
  return owned;
}

}  // namespace vantiro::ffmpeg

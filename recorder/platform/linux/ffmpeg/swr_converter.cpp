/*
 * Converts float audio between two fixed formats through one libswresample context. create() makes
 * the context, or gives null for formats outside the supported range. A caller sizes its output
 * with max_output_frames(), passes blocks to convert() and at the end empties the resampler with
 * flush(). The context carries samples from one call to the next, so blocks must come in stream
 * order.
 */
#include "ffmpeg/swr_converter.hpp"

#include <array>

namespace vantiro::recorder::linux_platform {

namespace {

// Length of the plane arrays below; usable() refuses more channels, so planes_of() cannot write
// past them.
constexpr int kMaxChannels = 8;

AVSampleFormat sample_format(const AudioFormat& format) {
  return format.planar ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_FLT;
}

bool usable(const AudioFormat& format) {
  return format.sample_rate_hz > 0 && format.channels > 0 && format.channels <= kMaxChannels;
}

// The plane pointers of a buffer: one per channel when planar, else one.
template <typename Buffer, typename Pointer>
std::array<Pointer, kMaxChannels> planes_of(Buffer& buffer) {
  std::array<Pointer, kMaxChannels> planes{};
  // Stereo gives two pointers when planar, but one when interleaved, where plane 0 holds both
  // channels; the entries left over stay null.
  const int count = buffer.format.planar ? buffer.format.channels : 1;
  for (int c = 0; c < count; ++c)
    planes[static_cast<std::size_t>(c)] = reinterpret_cast<Pointer>(buffer.plane(c));
  return planes;
}

}  // namespace

std::unique_ptr<SwrConverter> SwrConverter::create(const AudioFormat& from, const AudioFormat& to) {
  if (!usable(from) || !usable(to))
    return nullptr;
  auto context = ffmpeg::make_resampler(from.sample_rate_hz, from.channels, sample_format(from),
                                        to.sample_rate_hz, to.channels, sample_format(to));
  if (!context)
    return nullptr;
  return std::unique_ptr<SwrConverter>(new SwrConverter(from, to, std::move(context)));
}

std::uint32_t SwrConverter::max_output_frames(std::uint32_t input_frames) const {
  // An upper bound that counts samples still held in the context, so it can exceed the plain rate
  // ratio. A negative error code becomes 0.
  const int frames = swr_get_out_samples(context_.get(), static_cast<int>(input_frames));
  return frames > 0 ? static_cast<std::uint32_t>(frames) : 0;
}

Status SwrConverter::flush(AudioBuffer& output) {
  if (output.format != to_)
    return make_error("audio format does not match the converter");
  auto out = planes_of<AudioBuffer, std::uint8_t*>(output);
  // Null input with a count of 0 tells libswresample that the stream has ended, so it gives out
  // what it was holding back.
  const int converted =
      swr_convert(context_.get(), out.data(), static_cast<int>(output.frame_capacity), nullptr, 0);
  if (converted < 0)
    return make_error(ffmpeg::error_text(converted));
  output.frame_length = static_cast<std::uint32_t>(converted);
  return {};
}

Status SwrConverter::convert(const AudioBuffer& input, AudioBuffer& output) {
  if (input.format != from_ || output.format != to_)
    return make_error("audio format does not match the converter");
  auto in = planes_of<const AudioBuffer, const std::uint8_t*>(input);
  auto out = planes_of<AudioBuffer, std::uint8_t*>(output);
  // Returns frames per channel. Output beyond frame_capacity is not dropped: it stays in the
  // context and comes out in later calls.
  const int converted =
      swr_convert(context_.get(), out.data(), static_cast<int>(output.frame_capacity), in.data(),
                  static_cast<int>(input.frame_length));
  if (converted < 0)
    return make_error(ffmpeg::error_text(converted));
  output.frame_length = static_cast<std::uint32_t>(converted);
  return {};
}

}  // namespace vantiro::recorder::linux_platform

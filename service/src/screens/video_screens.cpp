#include "screens/video_screens.hpp"

#include <algorithm>
#include <memory>
#include <optional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libswscale/swscale.h>
}

#include "screens/picture_crop.hpp"
#include "util/ffmpeg_handles.hpp"
#include "util/png_encoder.hpp"

namespace vantiro::service {
namespace {

constexpr int kGreyWidth = 128;
constexpr int kGreyHeight = 72;
constexpr double kSampleInterval_s = 0.2;
constexpr int kMaxPictureWidth = 1280;
// Longer recordings are cut here; a whole working day is more than any meeting.
constexpr double kMaxDuration_s = 10 * 3600;
std::string av_text(int err) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, buf, sizeof buf);
  return buf;
}

class FrameConverter {
 public:
  Result<GreyFrame> grey(const AVFrame& frame, double time_s) {
    grey_.reset(sws_getCachedContext(
        grey_.release(), frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
        kGreyWidth, kGreyHeight, AV_PIX_FMT_GRAY8, SWS_AREA, nullptr, nullptr, nullptr));
    if (!grey_)
      return make_error("cannot convert the video frames");
    GreyFrame out{time_s, kGreyWidth, kGreyHeight,
                  std::vector<std::uint8_t>(kGreyWidth * kGreyHeight)};
    std::uint8_t* planes[4] = {out.pixels.data(), nullptr, nullptr, nullptr};
    int strides[4] = {kGreyWidth, 0, 0, 0};
    sws_scale(grey_.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
    return out;
  }

  Result<DeckPicture> picture(const AVFrame& frame) {
    int width = std::min(frame.width, kMaxPictureWidth) & ~1;
    int height = static_cast<int>(static_cast<long long>(frame.height) * width / frame.width) & ~1;
    if (width <= 0 || height <= 0)
      return make_error("bad frame size");
    rgb_.reset(sws_getCachedContext(rgb_.release(), frame.width, frame.height,
                                    static_cast<AVPixelFormat>(frame.format), width, height,
                                    AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!rgb_)
      return make_error("cannot convert the video frames");
    std::vector<std::uint8_t> pixels(static_cast<size_t>(width) * height * 3);
    std::uint8_t* planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
    int strides[4] = {width * 3, 0, 0, 0};
    sws_scale(rgb_.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
    auto png = encode_png_rgb24(pixels.data(), width, height, width * 3);
    if (!png)
      return make_error(png.error());
    return DeckPicture{std::move(*png), width, height};
  }

 private:
  std::unique_ptr<SwsContext, SwsDeleter> grey_;
  std::unique_ptr<SwsContext, SwsDeleter> rgb_;
};

double shown_seconds(const KeptScreen& screen) {
  double total = 0;
  for (const auto& span : screen.shown)
    total += span.end_s - span.start_s;
  return total;
}

// Pictures of the screens shown longest so far, `limit` at most. A screen's time grows
// only while it is on display, so a screen can only climb into the first `limit` while
// its picture can be taken; whatever falls out loses its picture. At the end the screens
// with a picture are the ones shown longest overall, as the deck picks them.
class PictureKeeper {
 public:
  explicit PictureKeeper(size_t limit) : limit_(std::max<size_t>(limit, 1)) {}

  // True when the screen on display should get its picture now.
  bool wants(const std::vector<KeptScreen>& screens, size_t shown) {
    pictures_.resize(screens.size());
    totals_.resize(screens.size());
    for (size_t i = 0; i < screens.size(); ++i)
      totals_[i] = shown_seconds(screens[i]);
    return pictures_[shown].png.empty() && rank(shown) < limit_;
  }

  void keep(size_t shown, DeckPicture picture) {
    pictures_[shown] = std::move(picture);
    if (++held_ <= limit_)
      return;
    // Too many: the one ranked lowest goes (never the one just taken, which ranks higher).
    std::optional<size_t> lowest;
    for (size_t i = 0; i < pictures_.size(); ++i)
      if (i != shown && !pictures_[i].png.empty() && (!lowest || rank(i) > rank(*lowest)))
        lowest = i;
    if (lowest) {
      pictures_[*lowest] = DeckPicture{};
      --held_;
    }
  }

  std::vector<DeckPicture>& pictures() { return pictures_; }

 private:
  // How many screens rank before `i`: longer shown, or as long and shown first.
  size_t rank(size_t i) const {
    size_t before = 0;
    for (size_t j = 0; j < totals_.size(); ++j)
      if (totals_[j] > totals_[i] || (totals_[j] == totals_[i] && j < i))
        ++before;
    return before;
  }

  size_t limit_;
  size_t held_ = 0;
  std::vector<DeckPicture> pictures_;
  std::vector<double> totals_;
};

constexpr char kUnreadable[] = "The upload is not a recording Vantiro can read";

using Input = std::unique_ptr<AVFormatContext, InputDeleter>;
using Decoder = std::unique_ptr<AVCodecContext, CodecDeleter>;

// Opens a local file in one of the recording containers only, and reads its streams.
Result<Input> open_recording(const std::filesystem::path& file) {
  const std::string unreadable = kUnreadable;
  AVDictionary* raw_opts = nullptr;
  av_dict_set(&raw_opts, "format_whitelist", kRecordingFormats, 0);
  av_dict_set(&raw_opts, "protocol_whitelist", "file", 0);
  std::unique_ptr<AVDictionary, DictDeleter> opts(raw_opts);

  AVFormatContext* raw_input = nullptr;
  AVDictionary* pass = opts.release();
  int rc = avformat_open_input(&raw_input, file.c_str(), nullptr, &pass);
  opts.reset(pass);
  if (rc < 0)
    return make_error(unreadable + " (" + av_text(rc) + ").");
  Input input(raw_input);
  if ((rc = avformat_find_stream_info(input.get(), nullptr)) < 0)
    return make_error(unreadable + " (" + av_text(rc) + ").");
  return input;
}

Result<Decoder> open_decoder(const AVStream& stream) {
  const std::string unreadable = kUnreadable;
  const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
  if (codec == nullptr)
    return make_error(unreadable + " (unknown video format).");
  Decoder decoder(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), stream.codecpar) < 0)
    return make_error(unreadable + ".");
  decoder->thread_count = 2;
  // Only every fifth of a second is looked at; frames nothing refers to can be skipped.
  decoder->skip_frame = AVDISCARD_NONREF;
  if (int rc = avcodec_open2(decoder.get(), codec, nullptr); rc < 0)
    return make_error(unreadable + " (" + av_text(rc) + ").");
  return decoder;
}

// Looks at the decoded frames a fifth of a second apart: each goes to the still-screen
// detector as a small grey frame, and a screen that may reach the deck keeps a picture.
class ScreenSampler {
 public:
  ScreenSampler(const AVStream& stream, size_t max_pictures)
      : keeper_(max_pictures),
        time_base_(av_q2d(stream.time_base)),
        start_pts_(stream.start_time == AV_NOPTS_VALUE ? 0 : stream.start_time) {}

  // Takes every frame the decoder has ready.
  Status drain(AVCodecContext& decoder, AVFrame& frame) {
    while (true) {
      int got = avcodec_receive_frame(&decoder, &frame);
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
        return {};
      if (got < 0)
        return {};  // a broken frame: skip it
      ++decoded_;
      std::int64_t pts = frame.best_effort_timestamp;
      double time_s = pts == AV_NOPTS_VALUE ? last_time_s_ : (pts - start_pts_) * time_base_;
      if (time_s > kMaxDuration_s)
        past_end_ = true;
      if (time_s >= next_sample_s_ && !past_end_) {
        next_sample_s_ = time_s + kSampleInterval_s;
        if (auto st = sample(frame, time_s); !st)
          return st;
      }
      last_time_s_ = std::max(last_time_s_, time_s);
      av_frame_unref(&frame);
    }
  }

  // The recording is longer than any meeting: what follows is not read.
  bool past_end() const { return past_end_; }
  long decoded() const { return decoded_; }

  // The screens in order with their pictures, cut to the shared area of a meeting app's
  // window when there is one.
  void finish(RecordingScan& scan) {
    double end_s = std::max(scan.duration_s, last_time_s_ + kSampleInterval_s);
    if (scan.duration_s <= 0)
      scan.duration_s = end_s;
    detector_.finish(end_s);
    auto& pictures = keeper_.pictures();
    scan.distinct_screens = detector_.screens().size();
    std::vector<ScreenLook> looks;
    for (const auto& screen : detector_.screens())
      looks.push_back(ScreenLook{&screen.reference, &screen.busy});
    scan.shared_area = find_shared_area(looks);
    if (scan.shared_area) {
      for (auto& picture : pictures) {
        if (picture.png.empty())
          continue;
        // A picture that cannot be cut keeps the whole window: it still shows the slide.
        if (auto cut = crop_picture(picture, *scan.shared_area))
          picture = std::move(*cut);
      }
    }
    for (size_t i = 0; i < detector_.screens().size() && i < pictures.size(); ++i)
      if (!pictures[i].png.empty())
        scan.screens.push_back(FoundScreen{detector_.screens()[i].shown, std::move(pictures[i])});
  }

 private:
  Status sample(const AVFrame& frame, double time_s) {
    auto grey = converter_.grey(frame, time_s);
    if (!grey)
      return make_error(grey.error());
    (void)detector_.push(std::move(*grey));
    if (auto shown = detector_.current_screen();
        shown && keeper_.wants(detector_.screens(), *shown)) {
      auto picture = converter_.picture(frame);
      if (!picture)
        return make_error(picture.error());
      keeper_.keep(*shown, std::move(*picture));
    }
    return {};
  }

  SlideDetector detector_;
  FrameConverter converter_;
  PictureKeeper keeper_;
  const double time_base_;
  const std::int64_t start_pts_;
  double next_sample_s_ = 0;
  double last_time_s_ = 0;
  long decoded_ = 0;
  bool past_end_ = false;
};

}  // namespace

Result<RecordingScan> scan_recording(const std::filesystem::path& file, size_t max_pictures,
                                     std::stop_token stop_token) {
  const std::string unreadable = kUnreadable;
  auto input = open_recording(file);
  if (!input)
    return make_error(input.error());

  RecordingScan scan;
  if ((*input)->duration > 0)
    scan.duration_s = static_cast<double>((*input)->duration) / AV_TIME_BASE;

  int video = av_find_best_stream(input->get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (video >= 0 && ((*input)->streams[video]->disposition & AV_DISPOSITION_ATTACHED_PIC))
    video = -1;  // cover art of an audio file is not a screen
  if (video < 0) {
    if (av_find_best_stream(input->get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) < 0)
      return make_error(unreadable + " (it has neither sound nor pictures).");
    return scan;
  }
  scan.has_video = true;
  const AVStream& stream = *(*input)->streams[video];
  auto decoder = open_decoder(stream);
  if (!decoder)
    return make_error(decoder.error());

  std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
  if (!packet || !frame)
    return make_error("out of memory");

  ScreenSampler sampler(stream, max_pictures);
  while (!sampler.past_end()) {
    if (stop_token.stop_requested())
      return make_error("The service is stopping.");
    if (av_read_frame(input->get(), packet.get()) < 0)
      break;  // the end, or a recording cut off: keep what was read
    if (packet->stream_index == video) {
      // A packet the decoder refuses is skipped; the frames around it still count.
      (void)avcodec_send_packet(decoder->get(), packet.get());
      if (auto st = sampler.drain(**decoder, *frame); !st)
        return make_error(st.error());
    }
    av_packet_unref(packet.get());
  }
  avcodec_send_packet(decoder->get(), nullptr);
  if (auto st = sampler.drain(**decoder, *frame); !st)
    return make_error(st.error());
  if (sampler.decoded() == 0)
    return make_error(unreadable + " (its video could not be decoded).");
  sampler.finish(scan);
  return scan;
}

}  // namespace vantiro::service

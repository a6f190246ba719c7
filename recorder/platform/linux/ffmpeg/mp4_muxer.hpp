#pragma once
// The MP4 file: libavformat's mov muxer writing fragments as it goes, so that a recording
// cut off at any point (the process killed, the power gone) stays playable up to its last
// fragment. The movie header comes after the first fragment, when every track's start is
// known, so tracks that begin later keep their offsets.
#include <memory>
#include <mutex>
#include <string>

#include "ffmpeg/ffmpeg_compat.hpp"
#include "platform.hpp"

namespace vantiro::recorder::linux_platform {

class Mp4Muxer {
 public:
  // Prepares a file at `path`; nothing is created until open().
  static Result<std::unique_ptr<Mp4Muxer>> create(const std::string& path);

  const std::string& path() const { return path_; }
  // Whether encoders must put their headers in extradata.
  bool wants_global_header() const;

  // Control thread, before open(). Adds a track for the encoder; returns its index.
  Result<int> add_stream(const AVCodecContext* encoder);
  // Control thread. Creates the file and writes its header.
  Status open();
  // Any thread, after open(). Writes one packet whose times are in `time_base`.
  Status write(AVPacket* packet, int stream_index, AVRational time_base);
  // Control thread, once every track's packets are written. Completes and closes the file.
  Status close();

 private:
  explicit Mp4Muxer(std::string path) : path_(std::move(path)) {}

  std::string path_;
  std::mutex mutex_;  // guards context_ once open
  // An unfinished file (the process is ending) is closed as it is when the muxer goes.
  ffmpeg::OutputFormatPtr context_;
  bool opened_ = false;
};

}  // namespace vantiro::recorder::linux_platform

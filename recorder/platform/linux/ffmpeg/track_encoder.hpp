#pragma once
// One track's encoding, as its input's thread runs it: what becomes of each buffer taken
// from the input's queue, what is due when nothing comes, and the end of the track; and
// the two kinds the file's tracks have. The input calls an encoder on its thread only,
// and only while the writer is writing.
#include <memory>
#include <optional>

#include "ffmpeg/mp4_muxer.hpp"
#include "ffmpeg/writer_state.hpp"
#include "media.hpp"
#include "settings.hpp"

namespace vantiro::recorder::linux_platform {

class TrackEncoder {
 public:
  virtual ~TrackEncoder() = default;
  // One buffer; `offset` is its presentation time minus the session's start.
  virtual void encode(const SampleBuffer& buffer, MediaTime offset) = 0;
  // Host time at which on_deadline() is due, if any. Asked again before every wait, with
  // the input's queue locked.
  virtual std::optional<MediaTime> deadline() const { return std::nullopt; }
  virtual void on_deadline() {}
  // Everything taken is encoded: ends the track and drains the encoder.
  virtual void drain() = 0;
};

// Each encoder is made with its track added to `muxer`, on the control thread before the
// file is opened; its errors go to `state`.

// H.264 from I420 pictures (video_track_encoder.cpp). A key frame at least every 2
// seconds, repeating the last picture when the screen stays still, keeps fragments short.
// A picture stamped before the movie began shows from its start; a track still without a
// picture 2 seconds into the movie starts with a black one, so that the file's header and
// fragments are written whatever the screen does. A picture of another size than the
// track's is passed over.
Result<std::unique_ptr<TrackEncoder>> make_video_track_encoder(const VideoSettings& settings,
                                                               Mp4Muxer& muxer, WriterState& state);

// AAC from float audio (audio_track_encoder.cpp), placed on the track by the buffers'
// clock times. A track that falls 2 s behind the clock (a source that delivers nothing,
// or has stopped) is filled with silence up to that lag, so the file's header and
// fragments are written whatever the source does; sound that arrives later than that lag
// is cut, and at the end the track is silent up to the end of the recording. A buffer of
// another rate or channel count than the track's is passed over.
Result<std::unique_ptr<TrackEncoder>> make_audio_track_encoder(const AudioSettings& settings,
                                                               Mp4Muxer& muxer, WriterState& state);

}  // namespace vantiro::recorder::linux_platform

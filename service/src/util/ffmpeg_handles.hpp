#pragma once
// The service's FFmpeg handles: the owners every program shares (vantiro/ffmpeg_owners.hpp)
// and the one only the service keeps (swscale), and the containers a reader of recordings
// may open. Any thread.
#include <memory>

extern "C" {
#include <libswscale/swscale.h>
}

#include "vantiro/ffmpeg_owners.hpp"

namespace vantiro::service {

// Containers a meeting recording comes in. Playlist and concat formats are left out on
// purpose: they would make the decoder open other files or URLs named inside the upload.
inline constexpr char kRecordingFormats[] =
    "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,flv,mpegts,ogg,wav,mp3,aac,mpeg";

struct SwsFree {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;

}  // namespace vantiro::service

#pragma once
// The audio tracks of a recording, decoded with FFmpeg to 16 kHz mono 16-bit samples.
// Tracks come in the file's order: for the recorder's files the system sound first and
// the microphone second. Local files only. Any thread.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "vantiro/result.hpp"

namespace vantiro::service::talk {

// How many audio tracks the file has.
Result<int> count_audio_tracks(const std::filesystem::path& recording);

// The `index`-th audio track (0-based, among audio tracks only), 16 kHz mono. At most
// `max_seconds` are decoded.
Result<std::vector<int16_t>> decode_audio_track(const std::filesystem::path& recording, int index,
                                                double max_seconds = 4 * 3600.0);

}  // namespace vantiro::service::talk

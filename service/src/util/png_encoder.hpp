#pragma once
// PNG encoding of RGB pictures through FFmpeg's PNG encoder. Stateless; any thread.
#include <cstdint>
#include <string>

#include "vantiro/result.hpp"

namespace vantiro::service {

// Encodes a packed RGB24 picture (`stride` bytes per row) into PNG bytes.
Result<std::string> encode_png_rgb24(const std::uint8_t* pixels, int width, int height, int stride);

}  // namespace vantiro::service

#pragma once
// Standard Base64 (RFC 4648, with padding) for entries the page reads as text-safe data.
#include <string>
#include <string_view>

namespace vantiro::desktop {

std::string base64_encode(std::string_view bytes);

}  // namespace vantiro::desktop

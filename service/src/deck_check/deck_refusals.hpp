#pragma once
// The refusals the deck checks share, worded for the uploader.
#include <string_view>

namespace vantiro::service {

inline constexpr std::string_view kTakesFromOutside =
    "The deck takes pictures or objects from outside itself, which are not opened here.";

}  // namespace vantiro::service

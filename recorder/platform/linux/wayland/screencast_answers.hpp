#pragma once
// The answers of the ScreenCast portal that the recorder tells apart: what a request ends
// with when the person refuses, or when the portal does not start sharing in time (it
// would ask for a choice that the person must make ahead).

namespace vantiro::recorder::linux_platform {

inline constexpr const char* kSharingNotAllowed = "screen sharing was not allowed";
inline constexpr const char* kScreenNotChosen =
    "screen not chosen: choose the screen to record first";

}  // namespace vantiro::recorder::linux_platform

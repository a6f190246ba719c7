#pragma once
// The deck's content files name the recording's screens by this path; the scan itself
// lives with the other screen finders.
#include "screens/video_screens.hpp"

#pragma once
// get_recording_levels: the recorder's "levels" reply as the page reads it.
#include <string_view>

#include "commands/command_table.hpp"

namespace vantiro::desktop {

// {"system": null, "microphone": null, "seconds_silent": {"system": null, "microphone": null}}
Json no_recording_levels();

// Reads `LEVELS system=<dBFS|none> microphone=<dBFS|none> silent_system=<s|none>
// silent_microphone=<s|none>` into the command's answer; "none" becomes null. Any other
// line is an error naming it.
Reply parse_levels_reply(std::string_view line);

}  // namespace vantiro::desktop

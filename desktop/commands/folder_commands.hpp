#pragma once
// move_dir and open_recordings_folder: the two folder operations the page cannot do
// through the shell's file service. Both take paths relative to the home folder.
#include <string>

#include "commands/command_table.hpp"
#include "platform/environment.hpp"
#include "platform/process.hpp"

namespace vantiro::desktop {

// Moves `from` to `to` with one rename (no copying), creating the target's parents.
Reply move_dir(Environment& env, const std::string& from, const std::string& to);

// Creates the folder (failures ignored) and starts `opener` on it without waiting.
Reply open_recordings_folder(Environment& env, ProgramStarter& programs, const std::string& opener,
                             const std::string& rel);

}  // namespace vantiro::desktop

#pragma once
// `--version` and `--help`, answered alike by every Vantiro program before anything else
// reads its arguments (GTK, a worker's channel, the program's own parser).
#include <optional>
#include <string>
#include <string_view>

namespace vantiro {

// The project's version, e.g. "0.1.0": the build's PROJECT_VERSION.
std::string_view project_version();

// "vantiro-service 0.1.0".
std::string version_line(std::string_view program);

// What `--help` shows. Options that only the tests use are left out of `options`.
struct ProgramHelp {
  std::string_view program;      // e.g. "vantiro-service"
  std::string_view synopsis;     // what follows the name on the usage line, may be empty
  std::string_view description;  // lines ending in LF: what the program is for, its options
};

// "usage: PROGRAM SYNOPSIS", the description, then the two options every program has.
std::string help_text(const ProgramHelp& help);

// When the first argument is "--version" or "--help", writes the version line or the help
// text to standard output and answers the exit status (0, or 1 when the text could not be
// written); otherwise answers nothing and the program goes on. Only the first argument
// counts, so that an option's value ("--data --help") is never taken for either.
std::optional<int> answer_version_or_help(int argc, char** argv, const ProgramHelp& help);

}  // namespace vantiro

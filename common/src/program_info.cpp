/*
 * Builds the texts for --version and --help and writes the one asked for to standard output. The
 * caller gets an exit status to end with, or nullopt to carry on.
 */
#include "vantiro/program_info.hpp"

#include <cstdio>

namespace vantiro {

std::string_view project_version() {
  return VANTIRO_PROJECT_VERSION;
}

std::string version_line(std::string_view program) {
  std::string line(program);
  line += ' ';
  line += project_version();
  return line;
}

std::string help_text(const ProgramHelp& help) {
  std::string text = "usage: ";
  text += help.program;
  if (!help.synopsis.empty()) {
    text += ' ';
    text += help.synopsis;
  }
  text += '\n';
  text += help.description;
  text +=
      "  --help     show this help and exit\n"
      "  --version  show the version and exit\n";
  return text;
}

std::optional<int> answer_version_or_help(int argc, char** argv, const ProgramHelp& help) {
  // With no arguments argv[1] is the null that ends argv, and a string_view must not be built from
  // null.
  if (argc < 2)
    return std::nullopt;
  const std::string_view option = argv[1];
  std::string text;
  if (option == "--version")
    text = version_line(help.program) + '\n';
  else if (option == "--help")
    text = help_text(help);
  else
    return std::nullopt;
  // A full disk or a closed pipe is a failure the caller's script should see.
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  // fwrite may only have filled stdio's buffer, so a full disk can first show at the flush; 0
  // needs both to succeed.
  return written && std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace vantiro

// vantiro-desktop: the desktop program.
#include "app/startup.hpp"
#include "vantiro/program_info.hpp"

namespace {

const vantiro::ProgramHelp kHelp{
    "vantiro-desktop", "[URL...]",
    "Records meetings and turns them into slide decks. One instance runs per session: a\n"
    "second start hands its vantiro: links (URL) to it and ends.\n"};

}  // namespace

int main(int argc, char** argv) {
  // Before GTK sees the arguments: its own help would list its options and the test-only
  // ones, and both answers must work without a display.
  if (auto answered = vantiro::answer_version_or_help(argc, argv, kHelp))
    return *answered;
  return vantiro::desktop::run_desktop(argc, argv);
}

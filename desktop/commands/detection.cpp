#include "commands/detection.hpp"

#include <array>

namespace vantiro::desktop {
namespace {

// The macOS clients' meeting processes and sockets. The command texts go to the shell
// exactly as written, quotes and the backslash before each bar included.
const std::array<Probe, 5> kMacosProbes{{
    {"Zoom", {"pgrep -fl 'CptHost\\|zoom.us.meeting' 2>/dev/null"}},
    {"Microsoft Teams", {"pgrep -fl 'Teams.*Plugin\\|Teams.*Helper' 2>/dev/null"}},
    {"Google Meet (Chrome)", {"lsof -i UDP -n 2>/dev/null | grep -i chrome | head -1"}},
    {"Webex", {"pgrep -fl 'Webex.*Meeting\\|webexmta' 2>/dev/null"}},
    {"Slack Huddle",
     {"pgrep -fl 'Slack Helper.*Renderer' 2>/dev/null | head -1",
      "lsof -i UDP -n 2>/dev/null | grep -i slack | head -1"}},
}};

// The Linux clients hold a UDP socket only while media flows, so a socket is the sign of
// a meeting (Meet in a Chrome or Chromium browser likewise). `ss -uap` lists UDP sockets
// with their processes as ("name",pid=N,fd=M); it is much faster than scanning every
// process with lsof, which matters because detection runs every 5 s on the main thread.
// No pattern may match the probe's own shell, whose command line holds the pattern text:
// `pgrep -f` gets "[s]lack", which matches "slack" but not itself, and ss lists sockets,
// never command lines.
const std::array<Probe, 5> kLinuxProbes{{
    {"Zoom", {"ss -H -uap 2>/dev/null | grep -i '((\"zoom' | head -1"}},
    {"Microsoft Teams", {"ss -H -uap 2>/dev/null | grep -i '((\"teams' | head -1"}},
    {"Google Meet (Chrome)",
     {"ss -H -uap 2>/dev/null | grep -iE '\\(\\(\"(chrome|chromium)' | head -1"}},
    {"Webex", {"ss -H -uap 2>/dev/null | grep -iE '\\(\\(\"(webex|ciscocollab)' | head -1"}},
    {"Slack Huddle",
     {"pgrep -f '[s]lack.*--type=renderer' 2>/dev/null | head -1",
      "ss -H -uap 2>/dev/null | grep -i '((\"slack' | head -1"}},
}};

}  // namespace

std::span<const Probe> macos_probes() {
  return kMacosProbes;
}
std::span<const Probe> linux_probes() {
  return kLinuxProbes;
}

bool probe_command_matches(const CommandOutcome& outcome) {
  return outcome.started && outcome.exited_ok && !outcome.output.empty();
}

std::vector<std::string> detect_meeting_apps(CommandRunner& runner, std::span<const Probe> probes) {
  std::vector<std::string> labels;
  for (const auto& probe : probes) {
    bool all_match = !probe.commands.empty();
    for (auto command : probe.commands) {
      CommandOutcome outcome = runner.run(std::string(command));
      all_match = all_match && probe_command_matches(outcome);
      // A shell that cannot start will not start for the next command either.
      if (!outcome.started)
        break;
    }
    if (all_match)
      labels.emplace_back(probe.label);
  }
  return labels;
}

}  // namespace vantiro::desktop

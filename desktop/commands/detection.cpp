#include "commands/detection.hpp"

#include <algorithm>
#include <array>
#include <map>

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
// a meeting (Meet in a Chrome or Chromium browser likewise). A holder is known by the
// start of its process name: "zoom", "teams" or "teams-for-linux", "chrome",
// "chromium-browse", "CiscoCollabHost". Slack's huddle needs its renderer process as well.
const std::array<ProcessProbe, 5> kLinuxProbes{{
    {"Zoom", {"zoom"}, std::nullopt},
    {"Microsoft Teams", {"teams"}, std::nullopt},
    {"Google Meet (Chrome)", {"chrome", "chromium"}, std::nullopt},
    {"Webex", {"webex", "ciscocollab"}, std::nullopt},
    {"Slack Huddle", {"slack"}, ProcessProbe::CommandLine{"slack", "--type=renderer"}},
}};

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool named_like(std::string_view name, const ProcessProbe& probe) {
  return std::ranges::any_of(probe.socket_holder_names, [&](std::string_view prefix) {
    return process_name_matches(name, prefix);
  });
}

}  // namespace

std::span<const Probe> macos_probes() {
  return kMacosProbes;
}
std::span<const ProcessProbe> linux_probes() {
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

bool process_name_matches(std::string_view name, std::string_view prefix) {
  return name.size() >= prefix.size() &&
         std::ranges::equal(name.substr(0, prefix.size()), prefix,
                            [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
}

bool command_line_matches(std::string_view line, const ProcessProbe::CommandLine& pattern) {
  // The earliest `first` leaves the most room for `then` after it.
  const auto first = line.find(pattern.first);
  return first != std::string_view::npos &&
         line.find(pattern.then, first + pattern.first.size()) != std::string_view::npos;
}

std::vector<std::string> detect_meeting_apps(ProcessTable& table,
                                             std::span<const ProcessProbe> probes) {
  // Only processes named like a meeting app have their open files looked at: a desktop
  // runs hundreds of processes with thousands of open files between them.
  const std::vector<RunningProcess> processes = table.processes();
  std::map<int, std::string_view> candidates;
  for (const auto& process : processes) {
    if (std::ranges::any_of(probes,
                            [&](const auto& probe) { return named_like(process.name, probe); }))
      candidates.emplace(process.pid, process.name);
  }
  std::vector<int> candidate_pids;
  for (const auto& [pid, name] : candidates)
    candidate_pids.push_back(pid);
  const std::vector<int> holders = table.udp_socket_holders(candidate_pids);

  // Every command line, read once and only when a probe with a socket still needs them.
  std::optional<std::vector<std::string>> command_lines;
  const auto some_command_line_matches = [&](const ProcessProbe::CommandLine& pattern) {
    if (!command_lines) {
      command_lines.emplace();
      for (const auto& process : processes)
        command_lines->push_back(table.command_line(process.pid));
    }
    return std::ranges::any_of(*command_lines, [&](const std::string& line) {
      return command_line_matches(line, pattern);
    });
  };

  std::vector<std::string> labels;
  for (const auto& probe : probes) {
    const bool socket = std::ranges::any_of(holders, [&](int pid) {
      const auto candidate = candidates.find(pid);
      return candidate != candidates.end() && named_like(candidate->second, probe);
    });
    if (!socket)
      continue;
    if (probe.command_line && !some_command_line_matches(*probe.command_line))
      continue;
    labels.emplace_back(probe.label);
  }
  return labels;
}

}  // namespace vantiro::desktop

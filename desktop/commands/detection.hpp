#pragma once
// Meeting-app detection: probes looked at in a fixed order; the labels of the probes that
// match are answered in that order (the interface records the first one).
//
// On Linux the probes read the process table (platform/process_table.hpp) and start no
// program. The macOS clients' probes are shell commands; they stay here as the benchmark's
// peer (bench/detection) and keep the labels' order.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.hpp"
#include "platform/process_table.hpp"

namespace vantiro::desktop {

struct Probe {
  std::string_view label;
  // All commands must match. The second runs only when the shell could start the first.
  std::vector<std::string_view> commands;
};

// The probes for the meeting apps' macOS process names and sockets.
std::span<const Probe> macos_probes();

// A command matches when the shell started, exited with status 0 and printed something.
bool probe_command_matches(const CommandOutcome& outcome);

std::vector<std::string> detect_meeting_apps(CommandRunner& runner, std::span<const Probe> probes);

// A probe of the apps' Linux clients, which hold a UDP socket only while media flows.
struct ProcessProbe {
  std::string_view label;
  // A process whose name starts with one of these (ASCII case ignored) holds a UDP socket.
  std::vector<std::string_view> socket_holder_names;
  // Besides, when set: some process's command line holds `first` and, after it, `then`
  // (case counts), e.g. an app's renderer that runs only while its window is open.
  struct CommandLine {
    std::string_view first;
    std::string_view then;
  };
  std::optional<CommandLine> command_line;
};

// The same labels, order and conditions as the macOS table, for the apps' Linux clients.
std::span<const ProcessProbe> linux_probes();

// True when `name` starts with `prefix`, ASCII case ignored.
bool process_name_matches(std::string_view name, std::string_view prefix);
// True when `line` holds `pattern.first` and, after it, `pattern.then`.
bool command_line_matches(std::string_view line, const ProcessProbe::CommandLine& pattern);

std::vector<std::string> detect_meeting_apps(ProcessTable& table,
                                             std::span<const ProcessProbe> probes);

}  // namespace vantiro::desktop

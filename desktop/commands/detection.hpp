#pragma once
// Meeting-app detection: shell probes run in a fixed order; the labels of the probes that
// match are answered in that order (the interface records the first one).
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.hpp"

namespace vantiro::desktop {

struct Probe {
  std::string_view label;
  // All commands must match. The second runs only when the shell could start the first.
  std::vector<std::string_view> commands;
};

// The probes for the meeting apps' macOS process names and sockets.
std::span<const Probe> macos_probes();
// The same labels, order and judging rule, probing the apps' Linux clients.
std::span<const Probe> linux_probes();

// A command matches when the shell started, exited with status 0 and printed something.
bool probe_command_matches(const CommandOutcome& outcome);

std::vector<std::string> detect_meeting_apps(CommandRunner& runner, std::span<const Probe> probes);

}  // namespace vantiro::desktop

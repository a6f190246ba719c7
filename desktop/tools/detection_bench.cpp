// vantiro-detection-bench [ITERATIONS]
// Times one detect_meeting_apps call with this platform's probes (the process table read
// from /proc), beside the ss/pgrep shell pipelines it replaced and the lsof/pgrep probes of
// the macOS table, both run on this machine through `sh -c`.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <span>

#include "commands/detection.hpp"
#include "platform/linux/process_posix.hpp"
#include "platform/linux/process_table_proc.hpp"

namespace {

using vantiro::desktop::Probe;

// The pipelines the Linux probes ran before they read /proc: one `ss` listing of every
// UDP socket with its processes per probe (each `ss -p` walks every process's open files),
// and a `pgrep` for Slack's renderer.
const Probe kShellProbes[] = {
    {"Zoom", {"ss -H -uap 2>/dev/null | grep -i '((\"zoom' | head -1"}},
    {"Microsoft Teams", {"ss -H -uap 2>/dev/null | grep -i '((\"teams' | head -1"}},
    {"Google Meet (Chrome)",
     {"ss -H -uap 2>/dev/null | grep -iE '\\(\\(\"(chrome|chromium)' | head -1"}},
    {"Webex", {"ss -H -uap 2>/dev/null | grep -iE '\\(\\(\"(webex|ciscocollab)' | head -1"}},
    {"Slack Huddle",
     {"pgrep -f '[s]lack.*--type=renderer' 2>/dev/null | head -1",
      "ss -H -uap 2>/dev/null | grep -i '((\"slack' | head -1"}},
};

double mean_ms(const std::function<void()>& detect, int iterations) {
  detect();  // warm the page cache
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < iterations; ++i)
    detect();
  const std::chrono::duration<double, std::milli> elapsed =
      std::chrono::steady_clock::now() - start;
  return elapsed.count() / iterations;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vantiro::desktop;
  const int iterations = argc > 1 ? std::atoi(argv[1]) : 20;
  ProcProcessTable table;
  PosixCommandRunner shell;
  const double ours = mean_ms([&] { detect_meeting_apps(table, linux_probes()); }, iterations);
  const double before = mean_ms(
      [&] { detect_meeting_apps(shell, std::span<const Probe>(kShellProbes)); }, iterations);
  const double peer = mean_ms([&] { detect_meeting_apps(shell, macos_probes()); }, iterations);
  std::printf("detect_meeting_apps, mean of %d calls\n", iterations);
  std::printf("%-34s %10.2f ms\n", "Linux probes (/proc)", ours);
  std::printf("%-34s %10.2f ms\n", "before: ss/pgrep shell probes", before);
  std::printf("%-34s %10.2f ms\n", "peer: lsof/pgrep probes", peer);
  std::printf("%-34s %10.3f\n", "ratio ours/before", ours / before);
  std::printf("%-34s %10.3f\n", "ratio ours/peer", ours / peer);
  return 0;
}

// vantiro-detection-bench [ITERATIONS]
// Times one detect_meeting_apps call with this platform's probe table, beside the same
// call with the lsof/pgrep probes of the macOS table run on this machine.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "commands/detection.hpp"
#include "platform/linux/process_posix.hpp"

namespace {

double mean_ms(vantiro::desktop::CommandRunner& runner,
               std::span<const vantiro::desktop::Probe> probes, int iterations) {
  detect_meeting_apps(runner, probes);  // warm the page cache
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < iterations; ++i)
    detect_meeting_apps(runner, probes);
  const std::chrono::duration<double, std::milli> elapsed =
      std::chrono::steady_clock::now() - start;
  return elapsed.count() / iterations;
}

}  // namespace

int main(int argc, char** argv) {
  const int iterations = argc > 1 ? std::atoi(argv[1]) : 20;
  vantiro::desktop::PosixCommandRunner runner;
  const double ours = mean_ms(runner, vantiro::desktop::linux_probes(), iterations);
  const double peer = mean_ms(runner, vantiro::desktop::macos_probes(), iterations);
  std::printf("detect_meeting_apps, mean of %d calls\n", iterations);
  std::printf("%-34s %10.1f ms\n", "Linux probes (ss, pgrep)", ours);
  std::printf("%-34s %10.1f ms\n", "peer: lsof/pgrep probes", peer);
  std::printf("%-34s %10.2f\n", "ratio ours/peer", ours / peer);
  return 0;
}

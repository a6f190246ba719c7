// vantiro-service: the local deck service. Serves 127.0.0.1 only; ends on SIGINT/SIGTERM.
// Under systemd (a Type=notify unit) it says "READY=1" once it listens and "STOPPING=1"
// when a stop signal came; elsewhere those notices go nowhere (NOTIFY_SOCKET is unset).
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>

#include "cli_options.hpp"
#include "http/server.hpp"
#include "util/log.hpp"
#include "vantiro/executable_dir.hpp"

namespace {

vantiro::service::Service* g_service = nullptr;

// The workers live next to this program.
std::filesystem::path worker_path(const char* name) {
  return vantiro::executable_dir() / name;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vantiro::service;
  if (auto answered = vantiro::answer_version_or_help(argc, argv, kServiceHelp))
    return *answered;
  // The stop signals are blocked before any thread starts (threads inherit the mask) and
  // taken by one waiting thread, so that the server stops outside of a signal handler.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  auto options = parse_cli(argc, argv);
  if (!options) {
    report_fatal(options.error());
    return 2;
  }
  if (options->help) {
    std::cout << vantiro::help_text(kServiceHelp);
    return 0;
  }
  if (options->version) {
    std::cout << vantiro::version_line(kServiceHelp.program) << "\n";
    return 0;
  }
  if (options->data_folder.empty()) {
    auto folder = default_data_folder();
    if (!folder) {
      report_fatal(folder.error());
      return 2;
    }
    options->data_folder = *folder;
  }

  ServiceConfig config;
  config.data_folder = std::filesystem::absolute(options->data_folder);
  config.port = options->port;
  config.database = options->database;
  config.smtp_url = options->smtp_url;
  config.smtp_credentials = options->smtp_credentials;
  config.render_worker = worker_path("vantiro-render-worker");
  config.ocr_worker = worker_path("vantiro-ocr-worker");
  config.speech_worker = worker_path("vantiro-speech-worker");
  config.transcriber_url = options->transcriber_url;
  config.render_workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  config.generation_slots = config.render_workers;
  // A hash per core, but no more than four at once: each takes 64 MiB.
  config.hashing.workers = std::min(config.render_workers, 4);
  config.print_links_to_console = ::isatty(STDOUT_FILENO) == 1;

  auto service = Service::create(config);
  if (!service) {
    report_fatal(service.error());
    return 1;
  }
  if (auto st = (*service)->bind(); !st) {
    report_fatal(st.error());
    return 1;
  }
  (*service)->start_jobs();
  g_service = service->get();
  std::thread waiter([signals] {
    int received = 0;
    sigwait(&signals, &received);
    log_line("stopping");
    sd_notify(0, "STOPPING=1");
    g_service->stop();
  });
  waiter.detach();

  log_line("data folder " + config.data_folder.string());
  log_line("vantiro-service listening on http://127.0.0.1:" + std::to_string((*service)->port()));
  // The socket listens since bind(): a client that connects from now on waits in its queue
  // until run() takes it, so systemd may start the units that need the service.
  sd_notify(0, "READY=1");
  auto ran = (*service)->run();
  if (!ran) {
    report_fatal(ran.error());
    return 1;
  }
  return 0;
}

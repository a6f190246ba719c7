#include "app/linux/linux_backend.hpp"

#include <csignal>

#include "commands/key_prefetch.hpp"
#include "commands/key_store.hpp"
#include "commands/task_runner.hpp"
#include "platform/linux/environment_linux.hpp"
#include "platform/linux/process_posix.hpp"
#include "platform/linux/process_table_proc.hpp"
#include "platform/linux/secret_store_libsecret.hpp"
#include "vantiro/executable_dir.hpp"

namespace vantiro::desktop {

std::unique_ptr<Backend> make_linux_backend(const std::string& app_id) {
  std::signal(SIGPIPE, SIG_IGN);

  BackendPlatform platform;
  platform.processes = std::make_unique<ProcProcessTable>();
  // The page's first question is the stored key: it is looked up from now on, while the
  // window and the web process start.
  platform.secrets = std::make_unique<KeyPrefetchStore>(std::make_unique<LibsecretStore>(), app_id,
                                                        kApiKeyAccount);
  platform.environment = std::make_unique<LinuxEnvironment>();
  platform.programs = std::make_unique<PosixProgramStarter>();
  platform.recorder =
      std::make_unique<PosixChildLauncher>((executable_dir() / "vantiro-recorder").string());

  BackendConfig config;
  config.app_id = app_id;
  config.probes = linux_probes();
  // Three workers: a start waiting for its reply must not hold up a stop queued behind it
  // from reaching the lock, and a screen choice may hold one for as long as the person
  // takes in the desktop's dialog. The keychain commands have a serial worker of their own,
  // so they never queue behind those waits.
  return std::make_unique<Backend>(std::move(platform), std::move(config),
                                   std::make_shared<ThreadPoolRunner>(3),
                                   std::make_shared<SerialRunner>());
}

}  // namespace vantiro::desktop

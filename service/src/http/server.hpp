#pragma once
// The deck service: owns the store, the modules and the HTTP server on 127.0.0.1.
// create(), bind() and start_jobs() on one thread; run() blocks that thread until stop(),
// which any thread may call.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "accounts/hashing_pool.hpp"
#include "jobs/job_runner.hpp"
#include "vantiro/result.hpp"

namespace vantiro::service {

struct ServiceConfig {
  std::filesystem::path data_folder;
  // A PostgreSQL connection string shared by a team's instances; empty: the SQLite store
  // in the data folder. May hold a password: it is never logged.
  std::string database;
  // An smtp:// or smtps:// server for the service's mail; empty: the outbox folder. Its
  // user name and password come from the file `smtp_credentials` (empty: none).
  std::string smtp_url;
  std::filesystem::path smtp_credentials;
  int port = 8787;  // 0: any free port
  std::filesystem::path render_worker;
  int render_workers = 1;
  std::filesystem::path ocr_worker;     // vantiro-ocr-worker; empty: screen text is not read
  std::filesystem::path speech_worker;  // vantiro-speech-worker; empty: nothing is heard
  std::string transcriber_url;          // the user's own speech server; empty: built in
  // Deck generations at once, uploads and cloud jobs together: one per core.
  int generation_slots = 1;
  std::uintmax_t max_recording_bytes = 4ull << 30;
  std::uintmax_t max_deck_bytes = 200ull << 20;
  bool print_links_to_console = false;
  // Password hashing for sign-in and registration: about one worker per core.
  HashingPoolConfig hashing;
  // A pool of the caller's instead (tests hold its workers); empty: one made from `hashing`.
  std::shared_ptr<HashingPool> hashing_pool;
  // How long a connection may be silent in the middle of a request.
  std::chrono::seconds read_timeout{30};
  // The cloud jobs' leases and polling (tests shorten them).
  JobQueueConfig job_queue;
};

class Service {
 public:
  static Result<std::unique_ptr<Service>> create(ServiceConfig config);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Binds 127.0.0.1:port (or a free port) and adds the routes. Connections wait in the
  // listen queue until run().
  Status bind();
  // Starts the job runner, which takes the queued cloud jobs. Once, after bind().
  void start_jobs();
  int port() const;
  // Serves until stop().
  Status run();
  // Any thread: generations in progress (uploads and cloud jobs) give up at once, a cloud
  // job in hand is requeued, and run() returns soon after.
  void stop();
  // Blocks until the server accepts connections (for tests starting it on a thread).
  void wait_until_ready() const;

  struct Parts;

 private:
  explicit Service(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace vantiro::service

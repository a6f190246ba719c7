// The cloud-job queue of a team's instances, for bench/service/team.sh.
//
//   vantiro-bench-team claims STORE INSTANCES JOBS
//   vantiro-bench-team jobs STORE INSTANCES JOBS JOB_MS
//
// STORE is a PostgreSQL connection string, or sqlite:FILE. Each instance is what one
// vantiro-service process has: its own connection to the store. "claims": each instance
// claims jobs as fast as it can and ends each at once; prints
//   claims <count> <per second> <slowest claim ms>
// "jobs": each instance runs the real job runner, whose jobs download a small file from a
// loopback server and then wait JOB_MS instead of generating (so that the cores of this
// machine are not what is measured); prints
//   jobs <count> <per second> <seconds>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "accounts/outbox.hpp"
#include "jobs/job_runner.hpp"
#include "jobs/job_store.hpp"
#include "store/open_store.hpp"
#include "store/postgres_database.hpp"
#include "store/sqlite_database.hpp"
#include "util/crypto.hpp"
#include "util/generation_slots.hpp"

using namespace vantiro::service;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// The prefix picks the store: "sqlite:/tmp/a.db" loses its seven characters of "sqlite:" and opens
// /tmp/a.db, while any other text goes to PostgreSQL as it is. A failure ends the whole program
// with status 1, also when a claiming thread calls this, so callers don't check the result.
std::unique_ptr<Database> open(const std::string& store) {
  auto db = store.starts_with("sqlite:") ? open_sqlite_store(store.substr(7))
                                         : open_postgres_store(store);
  if (!db) {
    std::fprintf(stderr, "team_bench: %s\n", db.error().c_str());
    std::exit(1);
  }
  return std::move(*db);
}

void add_jobs(Database& db, int count, const std::string& link) {
  {
    // The conflict clause lets a second run on the same store reuse the user. The lock ends with
    // this block, before the JobStore below works on the same database.
    auto lock = db.lock();
    (void)db.exec(
        "INSERT INTO users (id, email, password_hash, created_at) VALUES ('bench', "
        "'bench@example.com', 'x', 1) ON CONFLICT DO NOTHING");
  }
  JobStore jobs(db);
  for (int i = 0; i < count; ++i) {
    if (!jobs.create("bench", "job " + std::to_string(i), "webex", "", link)) {
      std::fprintf(stderr, "team_bench: cannot make jobs\n");
      std::exit(1);
    }
  }
}

// Counts failed jobs as well as ready ones, so run_jobs stops waiting even when some jobs fail. An
// error or a missing row gives -1, which is below any job count, so its loop just asks again.
int ready_count(Database& db) {
  auto lock = db.lock();
  Statement count(db, "SELECT count(*) FROM jobs WHERE status IN ('ready', 'failed')");
  auto row = count.step();
  return row && *row ? static_cast<int>(count.integer(0)) : -1;
}

void claims(const std::string& store, int instances, int count) {
  auto setup = open(store);
  add_jobs(*setup, count, "");
  std::mutex mutex;
  double slowest_ms = 0;
  std::atomic<int> claimed = 0;
  // The jobs are already stored here, but the threads open their connections after this, so that
  // cost is part of the rate.
  auto start = Clock::now();
  {
    // The jthreads join when this block ends, so the time below covers all of them and slowest_ms
    // can then be read without the mutex.
    std::vector<std::jthread> threads;
    for (int i = 0; i < instances; ++i) {
      threads.emplace_back([&, i] {
        auto db = open(store);
        JobStore jobs(*db);
        std::string owner = "instance-" + std::to_string(i);
        while (true) {
          auto t0 = Clock::now();
          auto job = jobs.claim(owner, 30);
          double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
          // An error and an empty queue both end the thread, and that last claim's time is not
          // recorded.
          if (!job || !*job)
            return;
          {
            std::lock_guard lock(mutex);
            slowest_ms = std::max(slowest_ms, ms);
          }
          ++claimed;
          (void)jobs.finish((*job)->job_id, owner, "deck");
        }
      });
    }
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("claims %d %.1f %.1f\n", claimed.load(), claimed / seconds, slowest_ms);
}

void run_jobs(const std::string& store, int instances, int count, int job_ms) {
  httplib::Server origin;
  origin.Get("/r.mp4", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("recording", "video/mp4");
  });
  // Binding first makes the port known for the jobs' link; listen_after_bind blocks, so it gets
  // its own thread.
  int port = origin.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { origin.listen_after_bind(); });
  auto setup = open(store);
  fs::path scratch = fs::temp_directory_path() / ("vantiro-team-bench-" + random_hex(4));
  fs::create_directories(scratch / "tmp");
  // Members are destroyed in reverse order, so the runner goes before the objects it was built on.
  // Holding them by pointer keeps their addresses the same when an Instance moves into the vector.
  struct Instance {
    std::unique_ptr<Database> db;
    std::unique_ptr<JobStore> jobs;
    std::unique_ptr<Outbox> outbox;
    std::unique_ptr<GenerationSlots> slots;
    std::unique_ptr<JobRunner> runner;
  };
  std::vector<Instance> running;
  JobQueueConfig queue;
  queue.poll = std::chrono::milliseconds(200);
  queue.make_deck = [job_ms](const fs::path&, const DeckRequest&, const DeckEngines&,
                             std::stop_token) -> vantiro::Result<GeneratedDeck> {
    // The sleep ignores the stop token, so a job that has begun it waits the full JOB_MS.
    std::this_thread::sleep_for(std::chrono::milliseconds(job_ms));
    return GeneratedDeck{"deck", 1, 1};
  };
  add_jobs(*setup, count, "http://127.0.0.1:" + std::to_string(port) + "/r.mp4");
  auto start = Clock::now();
  for (int i = 0; i < instances; ++i) {
    Instance instance;
    instance.db = open(store);
    instance.jobs = std::make_unique<JobStore>(*instance.db);
    instance.outbox = std::make_unique<Outbox>(scratch / "outbox");
    instance.slots = std::make_unique<GenerationSlots>(1);
    instance.runner =
        std::make_unique<JobRunner>(*instance.jobs, *instance.db, *instance.outbox, *instance.slots,
                                    scratch, 1 << 20, DeckEngines{}, queue);
    instance.runner->start();
    running.push_back(std::move(instance));
  }
  // Polling every 20 ms can add about that much to the measured time.
  while (ready_count(*setup) < count)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // The runners go first, while the server and scratch folder still exist. stop() then lets the
  // serving thread return, without which join() would block.
  running.clear();
  origin.stop();
  serving.join();
  fs::remove_all(scratch);
  // 40 jobs in 8 seconds print "jobs 40 5.00 8.00".
  std::printf("jobs %d %.2f %.2f\n", count, count / seconds, seconds);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: vantiro-bench-team claims STORE INSTANCES JOBS\n"
                 "       vantiro-bench-team jobs STORE INSTANCES JOBS JOB_MS\n");
    return 2;
  }
  if (auto st = crypto_init(); !st)
    return 1;
  std::string mode = argv[1];
  std::string store = argv[2];
  int instances = std::atoi(argv[3]);
  int count = std::atoi(argv[4]);
  if (mode == "claims")
    claims(store, instances, count);
  else if (mode == "jobs" && argc >= 6)
    run_jobs(store, instances, count, std::atoi(argv[5]));
  else
    return 2;
  return 0;
}

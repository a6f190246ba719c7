#pragma once
// Runs cloud jobs one at a time on its own thread: pending -> downloading -> generating ->
// ready (or failed with an error). A job generates in one of the generation slots it
// shares with the uploads. State lives in the JobStore: the runner claims a job under a
// lease and renews it on a second thread while it works; a job cut short by a stop is given
// back at once, and one whose lease runs out (its instance died) is claimed again (twice
// at most). A runner that finds its lease taken over stops working on that job.
// `wake()` and `request_stop()` may be called from any thread.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "accounts/mailer.hpp"
#include "deck/deck_builder.hpp"
#include "deck/meeting_reader.hpp"
#include "jobs/job_store.hpp"
#include "store/database.hpp"
#include "util/generation_slots.hpp"

namespace vantiro::service {

// Makes a deck from a recording: generate_deck, or a stand-in in the tests of the queue.
using DeckMaker = std::function<Result<GeneratedDeck>(
    const std::filesystem::path& recording, const DeckRequest& request, const DeckEngines& engines,
    std::stop_token stop)>;

struct JobQueueConfig {
  // How long a claimed job stays an instance's without a renewal; renewed every third of
  // it. A job whose instance died is claimed again this long after its last renewal.
  std::chrono::seconds lease{30};
  // How often an idle runner looks for jobs it was not woken for (made by another
  // instance, or whose lease ran out); zero: every 30 s with SQLite, where every job is
  // this instance's own and wakes it, every second on a shared store.
  std::chrono::milliseconds poll{0};
  DeckMaker make_deck;  // empty: generate_deck
};

class JobRunner {
 public:
  JobRunner(JobStore& jobs, Database& db, Mailer& mail, GenerationSlots& slots,
            std::filesystem::path data_folder, std::uintmax_t max_download_bytes,
            DeckEngines engines = {}, JobQueueConfig queue = {});
  // Stops at once (the job in hand is requeued) and joins.
  ~JobRunner();
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  void start();
  void wake();
  // Cuts the job in hand short (it is requeued) and ends the thread soon after.
  void request_stop();

 private:
  void run(std::stop_token stop);
  void process(const JobRecord& job, std::stop_token stop);
  // Renews the lease of `job` until `done`; asks `lost` to stop when another holds it.
  void keep_lease(const JobRecord& job, std::stop_token done, std::stop_source& lost);
  Status fetch(const JobRecord& job, const std::filesystem::path& target, std::stop_token stop);
  Status copy_capped(const std::filesystem::path& source, const std::filesystem::path& target,
                     std::stop_token stop);
  void mail_ready(const JobRecord& job);

  JobStore& jobs_;
  Database& db_;
  Mailer& mail_;
  GenerationSlots& slots_;
  std::filesystem::path data_folder_;
  std::uintmax_t max_download_bytes_;
  DeckEngines engines_;  // work_folder is set per job
  JobQueueConfig queue_;
  // This runner's name in the leases it holds: new at every start.
  const std::string owner_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  bool woken_ = false;
  std::jthread thread_;
};

}  // namespace vantiro::service

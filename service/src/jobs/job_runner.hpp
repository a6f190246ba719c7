#pragma once
// Runs cloud jobs one at a time on its own thread: pending -> downloading -> generating ->
// ready (or failed with an error). A job generates in one of the generation slots it
// shares with the uploads. State lives in the JobStore, so a job cut short by a stop
// starts again after the next start (twice at most). `wake()` and `request_stop()` may be
// called from any thread.
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "accounts/outbox.hpp"
#include "deck/meeting_reader.hpp"
#include "jobs/job_store.hpp"
#include "store/database.hpp"
#include "util/generation_slots.hpp"

namespace vantiro::service {

class JobRunner {
 public:
  JobRunner(JobStore& jobs, Database& db, Outbox& outbox, GenerationSlots& slots,
            std::filesystem::path data_folder, std::uintmax_t max_download_bytes,
            DeckEngines engines = {});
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
  Status fetch(const JobRecord& job, const std::filesystem::path& target, std::stop_token stop);
  Status copy_capped(const std::filesystem::path& source, const std::filesystem::path& target,
                     std::stop_token stop);
  void mail_ready(const JobRecord& job);

  JobStore& jobs_;
  Database& db_;
  Outbox& outbox_;
  GenerationSlots& slots_;
  std::filesystem::path data_folder_;
  std::uintmax_t max_download_bytes_;
  DeckEngines engines_;  // work_folder is set per job
  std::mutex mutex_;
  std::condition_variable_any wake_;
  bool woken_ = false;
  std::jthread thread_;
};

}  // namespace vantiro::service

#pragma once
// Runs cloud jobs one at a time on its own thread: pending -> downloading -> generating ->
// ready (or failed with an error). State lives in the JobStore, so jobs cut short by a
// stop start again after the next start. `wake()` may be called from any thread.
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "accounts/outbox.hpp"
#include "jobs/job_store.hpp"
#include "store/database.hpp"

namespace vantiro::service {

class JobRunner {
 public:
  JobRunner(JobStore& jobs, Database& db, Outbox& outbox, std::filesystem::path data_folder,
            std::uintmax_t max_download_bytes, std::filesystem::path ocr_worker = {});
  ~JobRunner();  // stops after the current step (the job starts again next time) and joins
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  void start();
  void wake();

 private:
  void run(std::stop_token stop);
  void process(const JobRecord& job, std::stop_token stop);
  Status fetch(const JobRecord& job, const std::filesystem::path& target);
  void mail_ready(const JobRecord& job);

  JobStore& jobs_;
  Database& db_;
  Outbox& outbox_;
  std::filesystem::path data_folder_;
  std::uintmax_t max_download_bytes_;
  std::filesystem::path ocr_worker_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  bool woken_ = false;
  std::jthread thread_;
};

}  // namespace vantiro::service

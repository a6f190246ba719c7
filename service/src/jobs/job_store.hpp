#pragma once
// Cloud jobs as rows of the store, so that a job survives a restart of the service.
// Any thread (the store serialises).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/database.hpp"
#include "vantiro/result.hpp"

namespace vantiro::service {

struct JobRecord {
  std::string job_id;
  std::string user_id;
  std::string topic;
  std::string source;  // "teams" or "webex"
  std::string status;  // "pending", "downloading", "generating", "ready", "failed"
  std::int64_t created_at = 0;
  std::string error;
  std::string source_path;  // a local recording, or
  std::string source_url;   // a loopback http link
  std::string deck_path;
  std::int64_t attempts = 0;  // how many times the job was started
};

class JobStore {
 public:
  explicit JobStore(Database& db) : db_(db) {}

  Result<JobRecord> create(const std::string& user_id, const std::string& topic,
                           const std::string& source, const std::string& source_path,
                           const std::string& source_url);
  // Newest first.
  Result<std::vector<JobRecord>> list(const std::string& user_id, int limit);
  Result<std::optional<JobRecord>> find(const std::string& user_id, const std::string& job_id);
  // The oldest job still waiting, if any.
  Result<std::optional<JobRecord>> next_pending();
  Status set_status(const std::string& job_id, const std::string& status,
                    const std::string& error = "", const std::string& deck_path = "");
  // Marks the job as started ("downloading") and counts the attempt.
  Status start_attempt(const std::string& job_id);
  // A job cut short (the service stopping) waits for the next start from the beginning,
  // or, cut short twice, ends "failed" with the reason.
  Status requeue(const std::string& job_id);
  // The same, at start, for every job a stop or a crash left working.
  Status requeue_interrupted();

 private:
  Database& db_;
};

}  // namespace vantiro::service

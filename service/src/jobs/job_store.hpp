#pragma once
// Cloud jobs as rows of the store, so that a job survives a restart of the service and,
// on a shared PostgreSQL store, is run by whichever instance is free. An instance claims a
// job under a lease it renews while it works; a job whose lease ran out (its instance
// died) is claimed again by another, and that counts as an attempt. Every change an
// instance makes to a job it works on names the lease's owner and changes nothing once
// another owns it, so a job is never finished by two instances. Any thread (the store
// serialises).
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
  std::string source_path;    // a local recording, or
  std::string source_url;     // a loopback http link
  std::string deck_path;      // a deck made before decks were kept in the store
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

  // Takes the oldest job that waits, or whose lease ran out, for `owner` until
  // `lease_seconds` from now (the database's clock), marks it started ("downloading") and
  // counts the attempt. A job whose lease ran out after its last allowed attempt is given
  // up ("failed" with the reason) instead. Nothing: no job to take.
  Result<std::optional<JobRecord>> claim(const std::string& owner, std::int64_t lease_seconds);
  // Extends the lease; false when `owner` no longer holds it.
  Result<bool> renew(const std::string& job_id, const std::string& owner,
                     std::int64_t lease_seconds);
  // Sets the status of a job `owner` holds; false when it no longer does.
  Result<bool> set_status(const std::string& job_id, const std::string& owner,
                          const std::string& status);
  // Ends a job `owner` holds: "failed" with the reason, or "ready" with its deck (kept in
  // the store, so that any instance serves it). False when `owner` no longer holds it.
  Result<bool> fail(const std::string& job_id, const std::string& owner, const std::string& error);
  Result<bool> finish(const std::string& job_id, const std::string& owner, const std::string& pptx);
  // Gives a job cut short (the instance stopping) back at once: it waits for the next
  // claim from the beginning, or, cut short twice, ends "failed" with the reason.
  Status requeue(const std::string& job_id, const std::string& owner);
  // The same, at start, for every job a stop or a crash left working. Only for a store of
  // one instance (SQLite): on a shared one, working jobs belong to living instances.
  Status requeue_interrupted();
  // The deck of a ready job: from the store, or the file of a deck made before decks were
  // kept there.
  Result<std::string> deck(const JobRecord& job);

 private:
  Database& db_;
};

}  // namespace vantiro::service

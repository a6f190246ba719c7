#include "jobs/job_store.hpp"

#include <ctime>

#include "util/crypto.hpp"

namespace vantiro::service {
namespace {

constexpr const char* kColumns =
    "job_id, user_id, topic, source, status, created_at, error, source_path, source_url, "
    "deck_path, attempts";

// A job cut short this often (a stop, a crash) is given up: a recording that crashes the
// service would otherwise run again at every start.
constexpr std::int64_t kMaxAttempts = 2;
constexpr char kGivenUp[] =
    "The job was cut short twice (the service stopped or failed while working on it), so it "
    "is not tried again.";

JobRecord read_row(const Statement& st) {
  return JobRecord{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4),    st.integer(5),
                   st.text(6), st.text(7), st.text(8), st.text(9), st.integer(10)};
}

std::string new_job_id() {
  std::string hex = random_hex(16);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20, 12);
}

}  // namespace

Result<JobRecord> JobStore::create(const std::string& user_id, const std::string& topic,
                                   const std::string& source, const std::string& source_path,
                                   const std::string& source_url) {
  JobRecord job{new_job_id(),
                user_id,
                topic,
                source,
                "pending",
                static_cast<std::int64_t>(std::time(nullptr)),
                "",
                source_path,
                source_url,
                "",
                0};
  auto lock = db_.lock();
  Statement insert(db_,
                   "INSERT INTO jobs (job_id, user_id, topic, source, status, created_at, "
                   "source_path, source_url) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  insert.bind(1, job.job_id).bind(2, user_id).bind(3, topic).bind(4, source).bind(5, job.status);
  insert.bind(6, job.created_at).bind(7, source_path).bind(8, source_url);
  if (auto st = insert.run(); !st)
    return make_error(st.error());
  return job;
}

Result<std::vector<JobRecord>> JobStore::list(const std::string& user_id, int limit) {
  auto lock = db_.lock();
  std::string sql = std::string("SELECT ") + kColumns +
                    " FROM jobs WHERE user_id = ? ORDER BY created_at DESC, rowid DESC LIMIT ?";
  Statement select(db_, sql.c_str());
  select.bind(1, user_id).bind(2, static_cast<std::int64_t>(limit));
  std::vector<JobRecord> jobs;
  while (true) {
    auto row = select.step();
    if (!row)
      return make_error(row.error());
    if (!*row)
      return jobs;
    jobs.push_back(read_row(select));
  }
}

Result<std::optional<JobRecord>> JobStore::find(const std::string& user_id,
                                                const std::string& job_id) {
  auto lock = db_.lock();
  std::string sql =
      std::string("SELECT ") + kColumns + " FROM jobs WHERE user_id = ? AND job_id = ?";
  Statement select(db_, sql.c_str());
  select.bind(1, user_id).bind(2, job_id);
  auto row = select.step();
  if (!row)
    return make_error(row.error());
  if (!*row)
    return std::optional<JobRecord>{};
  return std::optional<JobRecord>{read_row(select)};
}

Result<std::optional<JobRecord>> JobStore::next_pending() {
  auto lock = db_.lock();
  std::string sql = std::string("SELECT ") + kColumns +
                    " FROM jobs WHERE status = 'pending' ORDER BY created_at, rowid LIMIT 1";
  Statement select(db_, sql.c_str());
  auto row = select.step();
  if (!row)
    return make_error(row.error());
  if (!*row)
    return std::optional<JobRecord>{};
  return std::optional<JobRecord>{read_row(select)};
}

Status JobStore::set_status(const std::string& job_id, const std::string& status,
                            const std::string& error, const std::string& deck_path) {
  auto lock = db_.lock();
  Statement update(db_,
                   "UPDATE jobs SET status = ?, error = ?, deck_path = CASE WHEN ? = '' THEN "
                   "deck_path ELSE ? END WHERE job_id = ?");
  update.bind(1, status).bind(2, error).bind(3, deck_path).bind(4, deck_path).bind(5, job_id);
  return update.run();
}

Status JobStore::start_attempt(const std::string& job_id) {
  auto lock = db_.lock();
  Statement update(db_,
                   "UPDATE jobs SET status = 'downloading', error = '', attempts = attempts + 1 "
                   "WHERE job_id = ?");
  update.bind(1, job_id);
  return update.run();
}

Status JobStore::requeue(const std::string& job_id) {
  auto lock = db_.lock();
  Statement update(db_,
                   "UPDATE jobs SET status = CASE WHEN attempts >= ? THEN 'failed' ELSE 'pending' "
                   "END, error = CASE WHEN attempts >= ? THEN ? ELSE '' END WHERE job_id = ?");
  update.bind(1, kMaxAttempts).bind(2, kMaxAttempts).bind(3, kGivenUp).bind(4, job_id);
  return update.run();
}

Status JobStore::requeue_interrupted() {
  auto lock = db_.lock();
  Statement update(db_,
                   "UPDATE jobs SET status = CASE WHEN attempts >= ? THEN 'failed' ELSE 'pending' "
                   "END, error = CASE WHEN attempts >= ? THEN ? ELSE '' END "
                   "WHERE status IN ('downloading', 'generating')");
  update.bind(1, kMaxAttempts).bind(2, kMaxAttempts).bind(3, kGivenUp);
  return update.run();
}

}  // namespace vantiro::service

/*
 * Moves each job's row through its states with single SQL statements, so the database decides who
 * may change a job. Creating a job leaves it pending; claiming gives it an owner and a lease, and
 * later changes by that owner match only while the row still names it and is in a working state.
 * The count of changed rows tells the caller whether it still held the job. Claiming and finishing
 * touch several rows, so they run in a write transaction. Each method takes the store lock for its
 * database work.
 */
#include "jobs/job_store.hpp"

#include <ctime>

#include "util/crypto.hpp"
#include "util/files.hpp"

namespace vantiro::service {
namespace {

// The order is a contract with read_row, which reads by position: a column added or moved here
// must be moved there and in JobRecord too.
constexpr const char* kColumns =
    "job_id, user_id, topic, source, status, created_at, error, source_path, source_url, "
    "deck_path, attempts";

// A job cut short this often (a stop, a crash) is given up: a recording that crashes the
// service would otherwise run again at every start.
constexpr std::int64_t kMaxAttempts = 2;
// Bound as the error text in the three places that give a job up: claim, requeue and
// requeue_interrupted.
constexpr char kGivenUp[] =
    "The job was cut short twice (the service stopped or failed while working on it), so it "
    "is not tried again.";

// The states of a job an instance works on.
constexpr char kWorking[] = "status IN ('downloading', 'generating')";

// Fills JobRecord by position, so the column order in kColumns and the member order of the struct
// must agree. Most members are strings, and a swap of two of them would still compile.
JobRecord read_row(const Statement& st) {
  return JobRecord{st.text(0), st.text(1), st.text(2), st.text(3), st.text(4),    st.integer(5),
                   st.text(6), st.text(7), st.text(8), st.text(9), st.integer(10)};
}

// Cuts 32 random hex digits into groups of 8, 4, 4, 4 and 12, which gives an id of 36 characters
// with the hyphens.
std::string new_job_id() {
  std::string hex = random_hex(16);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20, 12);
}

}  // namespace

// The insert leaves out error, deck_path and attempts, so the returned record matches the row only
// while the table's defaults for them read back as empty, empty and 0. No lease is set: the job
// belongs to nobody until claim takes it.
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
  // created_at counts whole seconds, so jobs made within the same second are told apart by rowid,
  // the later one first.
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

// The user is part of the condition, so another user's job id gives the same empty result as an id
// that does not exist.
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

// Gives up spent jobs, picks one row and takes it, all in one write transaction, so that no other
// instance can take the same row between the select and the update.
Result<std::optional<JobRecord>> JobStore::claim(const std::string& owner,
                                                 std::int64_t lease_seconds) {
  const SqlDialect& sql = db_.dialect();
  // The comparison is strict and uses the database's clock, so instances need not agree on the
  // time. A lease of 30 taken at 1000 is stored as 1030: at 1030 the job is still held, at 1031 it
  // has expired.
  const std::string expired = std::string(kWorking) + " AND lease_until < " + sql.now_seconds;
  auto lock = db_.lock();
  if (auto st = db_.begin_write(); !st)
    return make_error(st.error());
  // For errors after begin_write and before the commit. The rollback also undoes the give-ups,
  // which the next claim finds again.
  auto fail = [&](const std::string& error) -> Result<std::optional<JobRecord>> {
    (void)db_.exec("ROLLBACK");
    return make_error(error);
  };
  // An instance died on these after their last allowed attempt.
  std::string give_up_sql =
      "UPDATE jobs SET status = 'failed', error = ?, lease_owner = NULL WHERE " + expired +
      " AND attempts >= ?";
  // Must run before the select, whose condition on expired leases does not look at attempts. With
  // a limit of 2, a job that expires with attempts at 1 stays for the select, and one at 2 ends
  // here.
  Statement give_up(db_, give_up_sql.c_str());
  give_up.bind(1, kGivenUp).bind(2, kMaxAttempts);
  if (auto st = give_up.run(); !st)
    return fail(st.error());
  // Rows another instance is claiming at this moment are passed over, not waited for.
  std::string select_sql = std::string("SELECT ") + kColumns +
                           " FROM jobs WHERE status = 'pending' OR (" + expired +
                           ") ORDER BY created_at, rowid LIMIT 1 " + sql.lock_skip_locked;
  // Waiting and expired jobs share one order by created_at, so a job that was requeued keeps its
  // age and goes ahead of newer ones.
  Statement select(db_, select_sql.c_str());
  auto row = select.step();
  if (!row)
    return fail(row.error());
  // Finding no job still commits, because the give-ups above may have changed rows.
  if (!*row) {
    if (auto st = db_.exec("COMMIT"); !st)
      return make_error(st.error());
    return std::optional<JobRecord>{};
  }
  JobRecord job = read_row(select);
  // Counts the attempt when the job is taken, not when it ends, so an instance that dies without a
  // word has still used one. The old error is cleared with it.
  std::string take_sql = std::string(
                             "UPDATE jobs SET status = 'downloading', error = '', attempts = "
                             "attempts + 1, lease_owner = ?, lease_until = ") +
                         sql.now_seconds + " + ? WHERE job_id = ?";
  Statement take(db_, take_sql.c_str());
  take.bind(1, owner).bind(2, lease_seconds).bind(3, job.job_id);
  if (auto st = take.run(); !st)
    return fail(st.error());
  if (auto st = db_.exec("COMMIT"); !st)
    return make_error(st.error());
  // The record was read before the update, so the same changes are repeated on it by hand. A
  // change to the statement above needs its counterpart here.
  job.status = "downloading";
  job.error.clear();
  ++job.attempts;
  return std::optional<JobRecord>{std::move(job)};
}

// Checks the owner but not the time: an owner that renews late keeps the job as long as nobody has
// claimed it in between.
Result<bool> JobStore::renew(const std::string& job_id, const std::string& owner,
                             std::int64_t lease_seconds) {
  auto lock = db_.lock();
  std::string sql = std::string("UPDATE jobs SET lease_until = ") + db_.dialect().now_seconds +
                    " + ? WHERE job_id = ? AND lease_owner = ? AND " + kWorking;
  Statement update(db_, sql.c_str());
  update.bind(1, lease_seconds).bind(2, job_id).bind(3, owner);
  if (auto st = update.run(); !st)
    return make_error(st.error());
  return update.changes() == 1;
}

// Meant for moves between the two working states. Any other status would take the row out of
// kWorking, and the owner's later renew, fail or finish would then match nothing.
Result<bool> JobStore::set_status(const std::string& job_id, const std::string& owner,
                                  const std::string& status) {
  auto lock = db_.lock();
  std::string sql = std::string(
                        "UPDATE jobs SET status = ? WHERE job_id = ? AND lease_owner = ? "
                        "AND ") +
                    kWorking;
  Statement update(db_, sql.c_str());
  update.bind(1, status).bind(2, job_id).bind(3, owner);
  if (auto st = update.run(); !st)
    return make_error(st.error());
  return update.changes() == 1;
}

// Clears the owner along with the status, so a second call for the same job changes nothing and
// returns false.
Result<bool> JobStore::fail(const std::string& job_id, const std::string& owner,
                            const std::string& error) {
  auto lock = db_.lock();
  std::string sql = std::string(
                        "UPDATE jobs SET status = 'failed', error = ?, lease_owner = NULL "
                        "WHERE job_id = ? AND lease_owner = ? AND ") +
                    kWorking;
  Statement update(db_, sql.c_str());
  update.bind(1, error).bind(2, job_id).bind(3, owner);
  if (auto st = update.run(); !st)
    return make_error(st.error());
  return update.changes() == 1;
}

// The status and the deck are written in one transaction, so a job does not become ready without
// its deck, and a deck is not stored for a job that was lost.
Result<bool> JobStore::finish(const std::string& job_id, const std::string& owner,
                              const std::string& pptx) {
  auto lock = db_.lock();
  if (auto st = db_.begin_write(); !st)
    return make_error(st.error());
  std::string sql = std::string(
                        "UPDATE jobs SET status = 'ready', error = '', lease_owner = NULL "
                        "WHERE job_id = ? AND lease_owner = ? AND ") +
                    kWorking;
  Statement update(db_, sql.c_str());
  update.bind(1, job_id).bind(2, owner);
  Status updated = update.run();
  // Read before the insert runs, as it decides whether the insert may run at all.
  bool ours = updated && update.changes() == 1;
  // Replaces a deck already stored under this job id instead of failing on the conflict.
  Statement insert(db_,
                   "INSERT INTO job_decks (job_id, pptx) VALUES (?, ?) ON CONFLICT (job_id) DO "
                   "UPDATE SET pptx = excluded.pptx");
  insert.bind(1, job_id).bind_blob(2, pptx);
  // When the job is no longer ours the insert is skipped and a default Status stands in, so that
  // the check below sees a lost job and not a database error.
  Status inserted = ours ? insert.run() : Status{};
  // Another instance holds the job now: this deck is not its answer.
  if (!updated || !ours || !inserted) {
    (void)db_.exec("ROLLBACK");
    if (!updated)
      return make_error(updated.error());
    if (!inserted)
      return make_error(inserted.error());
    return false;
  }
  if (auto st = db_.exec("COMMIT"); !st)
    return make_error(st.error());
  return true;
}

// The number of attempts decides between the two outcomes inside the statement itself: cut short
// on the first attempt (1 of 2) the job waits again, on the second it fails with kGivenUp. If
// another owner holds the job nothing changes, and that is not reported as an error.
Status JobStore::requeue(const std::string& job_id, const std::string& owner) {
  auto lock = db_.lock();
  std::string sql = std::string(
                        "UPDATE jobs SET status = CASE WHEN attempts >= ? THEN 'failed' ELSE "
                        "'pending' END, error = CASE WHEN attempts >= ? THEN ? ELSE '' END, "
                        "lease_owner = NULL WHERE job_id = ? AND lease_owner = ? AND ") +
                    kWorking;
  Statement update(db_, sql.c_str());
  // Both CASE expressions test the limit, so it is bound twice, before the error text and the job
  // id.
  update.bind(1, kMaxAttempts).bind(2, kMaxAttempts).bind(3, kGivenUp).bind(4, job_id);
  update.bind(5, owner);
  return update.run();
}

// Names no owner, since the leases left in the rows carry the name of an earlier run. It must
// therefore run before this instance claims anything, or it would take back its own work.
Status JobStore::requeue_interrupted() {
  auto lock = db_.lock();
  std::string sql = std::string(
                        "UPDATE jobs SET status = CASE WHEN attempts >= ? THEN 'failed' ELSE "
                        "'pending' END, error = CASE WHEN attempts >= ? THEN ? ELSE '' END, "
                        "lease_owner = NULL WHERE ") +
                    kWorking;
  Statement update(db_, sql.c_str());
  update.bind(1, kMaxAttempts).bind(2, kMaxAttempts).bind(3, kGivenUp);
  return update.run();
}

// Looks only at the job id, not at the user or the status, so pass a record that was found for the
// right user and is ready.
Result<std::string> JobStore::deck(const JobRecord& job) {
  {
    // The inner block ends the lock before the fallback below, so reading a large file does not
    // hold up other users of the store.
    auto lock = db_.lock();
    Statement select(db_, "SELECT pptx FROM job_decks WHERE job_id = ?");
    select.bind(1, job.job_id);
    auto row = select.step();
    if (!row)
      return make_error(row.error());
    if (*row)
      return select.blob(0);
  }
  if (job.deck_path.empty())
    return make_error("job " + job.job_id + " is ready but has no deck");
  return read_file(job.deck_path, 1ull << 30);
}

}  // namespace vantiro::service

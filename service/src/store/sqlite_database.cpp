#include "store/sqlite_database.hpp"

#include <stdexcept>

#include <sqlite3.h>

namespace vantiro::service {
namespace {

// Version 1 of the schema. Secrets (API keys, e-mail tokens, authorisation states) are
// stored only as digests; passwords only as Argon2id hashes.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  client TEXT NOT NULL DEFAULT '',
  verified INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS email_tokens (
  digest TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  expires_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS api_keys (
  digest TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS connections (
  user_id TEXT NOT NULL REFERENCES users(id),
  provider TEXT NOT NULL,
  connected INTEGER NOT NULL,
  email TEXT,
  PRIMARY KEY (user_id, provider)
);
CREATE TABLE IF NOT EXISTS authorize_states (
  digest TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  provider TEXT NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS jobs (
  job_id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  topic TEXT NOT NULL,
  source TEXT NOT NULL,
  status TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  error TEXT,
  source_path TEXT,
  source_url TEXT,
  deck_path TEXT
);
CREATE INDEX IF NOT EXISTS jobs_by_user ON jobs(user_id, created_at);
)sql";

class SqliteStatement final : public PreparedStatement {
 public:
  SqliteStatement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt_, nullptr) != SQLITE_OK)
      throw std::logic_error(std::string("bad SQL: ") + sqlite3_errmsg(db_));
  }
  ~SqliteStatement() override { sqlite3_finalize(stmt_); }
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  void bind_text(int index, std::string_view text) override {
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void bind_integer(int index, std::int64_t number) override {
    sqlite3_bind_int64(stmt_, index, number);
  }
  void bind_null(int index) override { sqlite3_bind_null(stmt_, index); }
  void bind_blob(int index, std::string_view bytes) override {
    sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
  }

  Result<bool> step() override {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
      return true;
    if (rc == SQLITE_DONE) {
      changes_ = sqlite3_changes64(db_);
      return false;
    }
    return make_error("store: " + std::string(sqlite3_errmsg(db_)));
  }

  std::string text(int column) const override {
    const unsigned char* value = sqlite3_column_text(stmt_, column);
    return value ? reinterpret_cast<const char*>(value) : "";
  }
  std::int64_t integer(int column) const override { return sqlite3_column_int64(stmt_, column); }
  std::string blob(int column) const override {
    const void* data = sqlite3_column_blob(stmt_, column);
    auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column));
    return data ? std::string(static_cast<const char*>(data), size) : std::string();
  }
  bool is_null(int column) const override {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
  }
  std::int64_t changes() const override { return changes_; }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  std::int64_t changes_ = 0;
};

class SqliteDatabase final : public Database {
 public:
  SqliteDatabase(sqlite3* db, std::filesystem::path file) : db_(db), file_(std::move(file)) {}
  ~SqliteDatabase() override { sqlite3_close_v2(db_); }

  StoreEngine engine() const override { return StoreEngine::kSqlite; }
  const SqlDialect& dialect() const override {
    static const SqlDialect kDialect{"CAST(strftime('%s', 'now') AS INTEGER)", ""};
    return kDialect;
  }
  std::string describe() const override { return "SQLite store " + file_.string(); }

  Status exec(const char* sql) override {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
      std::string text = message ? message : "unknown error";
      sqlite3_free(message);
      return make_error("store: " + text);
    }
    return {};
  }
  Status begin_write() override { return exec("BEGIN IMMEDIATE"); }
  // A file that opened answers for as long as the process has it open.
  Status ping() override { return exec("SELECT 1"); }
  std::unique_ptr<PreparedStatement> prepare(const char* sql) override {
    return std::make_unique<SqliteStatement>(db_, sql);
  }

 private:
  sqlite3* db_;
  std::filesystem::path file_;
};

// Version 3: cloud jobs under a lease (the instance working on one, and until when), and
// the decks they made kept in the store rather than as files.
constexpr const char* kLeasesAndDecks = R"sql(
ALTER TABLE jobs ADD COLUMN lease_owner TEXT;
ALTER TABLE jobs ADD COLUMN lease_until INTEGER NOT NULL DEFAULT 0;
CREATE TABLE IF NOT EXISTS job_decks (
  job_id TEXT PRIMARY KEY REFERENCES jobs(job_id),
  pptx BLOB NOT NULL
);
)sql";

// Version 2: how many times each job was started, so that a job that keeps being cut
// short (a recording that crashes the service) is given up instead of run at every start.
bool jobs_have_attempts(Database& db) {
  Statement columns(db, "SELECT 1 FROM pragma_table_info('jobs') WHERE name = 'attempts'");
  auto row = columns.step();
  return row && *row;
}

Result<std::int64_t> schema_version(Database& db) {
  Statement version(db, "PRAGMA user_version");
  auto row = version.step();
  if (!row)
    return make_error(row.error());
  return *row ? version.integer(0) : 0;
}

}  // namespace

Result<std::unique_ptr<Database>> open_sqlite_store(const std::filesystem::path& file) {
  sqlite3* raw = nullptr;
  int rc =
      sqlite3_open_v2(file.c_str(), &raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  std::unique_ptr<Database> db(new SqliteDatabase(raw, file));
  if (rc != SQLITE_OK)
    return make_error("cannot open the store: " + std::string(sqlite3_errstr(rc)));
  sqlite3_busy_timeout(raw, 5000);
  auto lock = db->lock();
  // A store a newer program wrote may hold what this one would misread or undo.
  auto version = schema_version(*db);
  if (!version)
    return make_error("cannot open the store " + file.string() + ": " + version.error());
  if (*version > kSqliteSchemaVersion)
    return make_error("the store " + file.string() + " has schema version " +
                      std::to_string(*version) + ", newer than this program's (" +
                      std::to_string(kSqliteSchemaVersion) +
                      "): it was written by a newer vantiro-service");
  // With the write-ahead log, NORMAL syncs at checkpoints rather than at every commit:
  // the store stays whole whatever happens, and only a power cut can lose the last
  // commits. A sync at each commit would hold the store's lock for as long as the disk
  // takes (tens to hundreds of milliseconds on a busy one) at every sign-in, and every
  // keyed request waits for that lock.
  for (const char* sql : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL",
                          "PRAGMA foreign_keys = ON", kSchema}) {
    if (auto st = db->exec(sql); !st)
      return make_error(st.error());
  }
  if (!jobs_have_attempts(*db)) {
    if (auto st = db->exec("ALTER TABLE jobs ADD COLUMN attempts INTEGER NOT NULL DEFAULT 0"); !st)
      return make_error(st.error());
  }
  if (*version < 3) {
    // Whole or not at all: a half-made version 3 would fail every later start.
    std::string upgrade =
        std::string("BEGIN IMMEDIATE;") + kLeasesAndDecks + "PRAGMA user_version = 3; COMMIT;";
    if (auto st = db->exec(upgrade.c_str()); !st) {
      (void)db->exec("ROLLBACK");
      return make_error("cannot upgrade the store to schema version 3: " + st.error());
    }
  }
  std::string set_version = "PRAGMA user_version = " + std::to_string(kSqliteSchemaVersion);
  if (auto st = db->exec(set_version.c_str()); !st)
    return make_error(st.error());
  return db;
}

}  // namespace vantiro::service

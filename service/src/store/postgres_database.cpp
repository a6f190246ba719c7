#include "store/postgres_database.hpp"

#include <charconv>
#include <cstdlib>
#include <new>
#include <optional>
#include <vector>

#include <libpq-fe.h>

#include "store/postgres_text.hpp"

namespace vantiro::service {
namespace {

struct ConnCloser {
  void operator()(PGconn* conn) const { PQfinish(conn); }
};
using UniqueConn = std::unique_ptr<PGconn, ConnCloser>;
struct ResultClearer {
  void operator()(PGresult* result) const { PQclear(result); }
};
using UniqueResult = std::unique_ptr<PGresult, ResultClearer>;
struct OptionsFreer {
  void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

// Any number: every instance of the service takes the same lock while it upgrades.
constexpr std::int64_t kSchemaLockKey = 0x76616e7469726f;  // "vantiro"

// The schema by version: each entry upgrades the one before it. Secrets (API keys, e-mail
// tokens, authorisation states) are stored only as digests; passwords only as Argon2id
// hashes. Times are seconds since 1970, as in the SQLite store.
//
// Version 1: what the SQLite store holds at its version 3. `rowid` keeps the order in
// which jobs were made, as SQLite's own rowid does, so that both engines run the same
// queries.
constexpr const char* kUpgrades[] = {
    R"sql(
CREATE TABLE users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  client TEXT NOT NULL DEFAULT '',
  verified INTEGER NOT NULL DEFAULT 0,
  created_at BIGINT NOT NULL
);
CREATE TABLE email_tokens (
  digest TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  expires_at BIGINT NOT NULL
);
CREATE TABLE api_keys (
  digest TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  created_at BIGINT NOT NULL
);
CREATE TABLE connections (
  user_id TEXT NOT NULL REFERENCES users(id),
  provider TEXT NOT NULL,
  connected INTEGER NOT NULL,
  email TEXT,
  PRIMARY KEY (user_id, provider)
);
CREATE TABLE authorize_states (
  digest TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  provider TEXT NOT NULL,
  expires_at BIGINT NOT NULL
);
CREATE TABLE jobs (
  job_id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id),
  topic TEXT NOT NULL,
  source TEXT NOT NULL,
  status TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  error TEXT,
  source_path TEXT,
  source_url TEXT,
  deck_path TEXT,
  attempts BIGINT NOT NULL DEFAULT 0,
  lease_owner TEXT,
  lease_until BIGINT NOT NULL DEFAULT 0,
  rowid BIGINT GENERATED ALWAYS AS IDENTITY
);
CREATE INDEX jobs_by_user ON jobs(user_id, created_at);
CREATE INDEX jobs_waiting ON jobs(status, created_at);
CREATE TABLE job_decks (
  job_id TEXT PRIMARY KEY REFERENCES jobs(job_id),
  pptx BYTEA NOT NULL
);
)sql",
};
static_assert(std::size(kUpgrades) == kPostgresSchemaVersion);

std::string first_line(std::string text) {
  if (auto end = text.find('\n'); end != std::string::npos)
    text.resize(end);
  return text;
}

std::string where(PGconn* conn) {
  auto value = [](const char* text, const char* fallback) {
    return std::string(text && *text ? text : fallback);
  };
  return "database \"" + value(PQdb(conn), "?") + "\" on " + value(PQhost(conn), "?") + ":" +
         value(PQport(conn), "5432") + " as \"" + value(PQuser(conn), "?") + "\"";
}

class PostgresDatabase;

// A statement's parameter: text (or NULL) unless `binary`, when the bytes are sent as they
// are (a bytea).
struct Param {
  std::optional<std::string> value;
  bool binary = false;
};

class PostgresStatement final : public PreparedStatement {
 public:
  PostgresStatement(PostgresDatabase& db, const char* sql)
      : db_(db), sql_(numbered_placeholders(sql)) {}

  void bind_text(int index, std::string_view text) override {
    slot(index) = {storable_text(text), false};
  }
  void bind_integer(int index, std::int64_t number) override {
    slot(index) = {std::to_string(number), false};
  }
  void bind_null(int index) override { slot(index) = {}; }
  void bind_blob(int index, std::string_view bytes) override {
    slot(index) = {std::string(bytes), true};
  }

  Result<bool> step() override;

  std::string text(int column) const override { return PQgetvalue(result_.get(), row_, column); }
  std::string blob(int column) const override {
    std::size_t length = 0;
    auto* text = reinterpret_cast<const unsigned char*>(PQgetvalue(result_.get(), row_, column));
    std::unique_ptr<unsigned char, decltype(&PQfreemem)> bytes(PQunescapeBytea(text, &length),
                                                               &PQfreemem);
    if (!bytes)
      throw std::bad_alloc();
    return std::string(reinterpret_cast<const char*>(bytes.get()), length);
  }
  std::int64_t integer(int column) const override {
    const char* value = PQgetvalue(result_.get(), row_, column);
    std::int64_t number = 0;
    std::from_chars(value, value + std::char_traits<char>::length(value), number);
    return number;
  }
  bool is_null(int column) const override { return PQgetisnull(result_.get(), row_, column) != 0; }
  std::int64_t changes() const override {
    const char* count = result_ ? PQcmdTuples(result_.get()) : "";
    return *count ? std::strtoll(count, nullptr, 10) : 0;
  }

 private:
  Param& slot(int index) {
    if (params_.size() < static_cast<std::size_t>(index))
      params_.resize(static_cast<std::size_t>(index));
    return params_[static_cast<std::size_t>(index - 1)];
  }

  PostgresDatabase& db_;
  std::string sql_;
  std::vector<Param> params_;
  UniqueResult result_;
  int row_ = -1;
};

class PostgresDatabase final : public Database {
 public:
  PostgresDatabase(UniqueConn conn, std::string password)
      : conn_(std::move(conn)), password_(std::move(password)), where_(where(conn_.get())) {}

  StoreEngine engine() const override { return StoreEngine::kPostgres; }
  const SqlDialect& dialect() const override {
    static const SqlDialect kDialect{"CAST(extract(epoch FROM clock_timestamp()) AS BIGINT)",
                                     "FOR UPDATE SKIP LOCKED"};
    return kDialect;
  }
  std::string describe() const override { return "PostgreSQL " + where_; }

  Status exec(const char* sql) override {
    auto result = run(sql, {});
    if (!result)
      return make_error(result.error());
    return {};
  }
  Status begin_write() override { return exec("BEGIN"); }
  Status ping() override {
    // A connection the server dropped shows only when it is used: one more try, on a
    // new connection, tells whether the database itself answers.
    if (auto st = exec("SELECT 1"); st)
      return st;
    return exec("SELECT 1");
  }
  std::unique_ptr<PreparedStatement> prepare(const char* sql) override {
    return std::make_unique<PostgresStatement>(*this, sql);
  }

  // Runs `sql` with its parameters and keeps its result. Caller holds the lock.
  Result<UniqueResult> run(const std::string& sql, const std::vector<Param>& params) {
    if (auto st = connected(); !st)
      return make_error(st.error());
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (const auto& param : params) {
      values.push_back(param.value ? param.value->data() : nullptr);
      lengths.push_back(param.value ? static_cast<int>(param.value->size()) : 0);
      formats.push_back(param.binary ? 1 : 0);
    }
    // Without parameters, the simple protocol: it also runs several statements at once
    // (the schema's upgrades).
    UniqueResult result(
        params.empty() ? PQexec(conn_.get(), sql.c_str())
                       : PQexecParams(conn_.get(), sql.c_str(), static_cast<int>(values.size()),
                                      nullptr, values.data(), lengths.data(), formats.data(), 0));
    auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
      return result;
    std::string message = result ? PQresultErrorMessage(result.get()) : PQerrorMessage(conn_.get());
    return make_error("store: " + without_secret(first_line(message), password_));
  }

 private:
  // A connection that broke (the server restarted, the network failed) is opened again;
  // libpq keeps what it connected with.
  Status connected() {
    if (PQstatus(conn_.get()) == CONNECTION_OK)
      return {};
    PQreset(conn_.get());
    if (PQstatus(conn_.get()) == CONNECTION_OK)
      return {};
    return make_error("store: PostgreSQL " + where_ + " does not answer: " +
                      without_secret(first_line(PQerrorMessage(conn_.get())), password_));
  }

  UniqueConn conn_;
  std::string password_;
  std::string where_;
};

Result<bool> PostgresStatement::step() {
  if (!result_) {
    auto result = db_.run(sql_, params_);
    if (!result)
      return make_error(result.error());
    result_ = std::move(*result);
  }
  ++row_;
  return row_ < PQntuples(result_.get());
}

Status upgrade_schema(PostgresDatabase& db) {
  if (auto st = db.begin_write(); !st)
    return st;
  auto fail = [&](const std::string& error) -> Status {
    (void)db.exec("ROLLBACK");
    return make_error(error);
  };
  std::string lock = "SELECT pg_advisory_xact_lock(" + std::to_string(kSchemaLockKey) + ")";
  if (auto st = db.exec(lock.c_str()); !st)
    return fail(st.error());
  if (auto st = db.exec("CREATE TABLE IF NOT EXISTS vantiro_schema (version INTEGER NOT NULL)");
      !st)
    return fail(st.error());
  std::int64_t version = 0;
  bool has_row = false;
  {
    Statement read(db, "SELECT version FROM vantiro_schema");
    auto row = read.step();
    if (!row)
      return fail(row.error());
    if (*row) {
      has_row = true;
      version = read.integer(0);
    }
  }
  if (version > kPostgresSchemaVersion)
    return fail("the store in " + db.describe() + " has schema version " + std::to_string(version) +
                ", newer than this program's (" + std::to_string(kPostgresSchemaVersion) +
                "): it was written by a newer vantiro-service");
  for (auto next = version; next < kPostgresSchemaVersion; ++next) {
    if (auto st = db.exec(kUpgrades[next]); !st)
      return fail("cannot upgrade the store to schema version " + std::to_string(next + 1) + ": " +
                  st.error());
  }
  Statement write(db, has_row ? "UPDATE vantiro_schema SET version = ?"
                              : "INSERT INTO vantiro_schema (version) VALUES (?)");
  write.bind(1, static_cast<std::int64_t>(kPostgresSchemaVersion));
  if (auto st = write.run(); !st)
    return fail(st.error());
  return db.exec("COMMIT");
}

}  // namespace

bool is_postgres_connection_string(const std::string& text) {
  return text.starts_with("postgresql://") || text.starts_with("postgres://") ||
         text.find('=') != std::string::npos;
}

Result<std::unique_ptr<Database>> open_postgres_store(const std::string& connection) {
  // The string is read first, on its own: libpq's reason for refusing one may quote it,
  // password and all, so that reason is not passed on.
  char* parse_error = nullptr;
  std::unique_ptr<PQconninfoOption, OptionsFreer> options(
      PQconninfoParse(connection.c_str(), &parse_error));
  if (!options) {
    PQfreemem(parse_error);
    return make_error(
        "--database is not a PostgreSQL connection string (postgresql://user@host:port/database "
        "or host=... dbname=...)");
  }
  std::string password;
  for (auto* option = options.get(); option->keyword; ++option) {
    if (std::string_view(option->keyword) == "password" && option->val)
      password = option->val;
  }
  // A server that drops the packets would otherwise keep the start waiting for minutes, and
  // a connection that silently died (a network cut) would hold the store's lock, and with
  // it every request, until the system gives the connection up: keepalives (while it is
  // idle) and the TCP user timeout (while a statement waits) find it within a minute.
  // Later keywords win, so the connection string's own settings override these.
  const char* keywords[] = {"connect_timeout",
                            "keepalives_idle",
                            "keepalives_interval",
                            "keepalives_count",
                            "tcp_user_timeout",
                            "fallback_application_name",
                            "dbname",
                            nullptr};
  const char* values[] = {"10",   "30", "10", "3", "60000", "vantiro-service", connection.c_str(),
                          nullptr};
  UniqueConn conn(PQconnectdbParams(keywords, values, 1));
  if (!conn)
    return make_error("cannot connect to PostgreSQL: out of memory");
  if (PQstatus(conn.get()) != CONNECTION_OK)
    return make_error("cannot connect to PostgreSQL " + where(conn.get()) + ": " +
                      without_secret(first_line(PQerrorMessage(conn.get())), password));
  // Notices (a table that exists already) are not the service's log.
  PQsetNoticeProcessor(
      conn.get(), [](void*, const char*) {}, nullptr);
  auto db = std::make_unique<PostgresDatabase>(std::move(conn), password);
  {
    auto lock = db->lock();
    if (auto st = upgrade_schema(*db); !st)
      return make_error(st.error());
  }
  return std::unique_ptr<Database>(std::move(db));
}

}  // namespace vantiro::service

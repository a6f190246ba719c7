// The store's two engines, SQLite (the default) and PostgreSQL (--database): the same
// statements of the code give the same answers on both, the schema is kept per engine and
// a newer one is refused, PostgreSQL's start-up errors say what failed without the
// password, and the whole service runs on either.
#include <cstdint>
#include <fstream>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "jobs/job_store.hpp"
#include "store/postgres_database.hpp"
#include "store/postgres_text.hpp"
#include "store/sqlite_database.hpp"
#include "test_postgres.hpp"
#include "test_service.hpp"

namespace vantiro::service::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string engine_name(const ::testing::TestParamInfo<StoreEngine>& info) {
  return info.param == StoreEngine::kSqlite ? "Sqlite" : "Postgres";
}

class StoreTest : public ::testing::TestWithParam<StoreEngine> {
 protected:
  void SetUp() override {
    if (GetParam() == StoreEngine::kPostgres) {
      VANTIRO_NEED_POSTGRES();
      postgres_ = std::make_unique<TestPostgres>();
    } else {
      folder_ = make_temp_folder("vantiro-store-");
    }
  }
  void TearDown() override {
    std::error_code ec;
    if (!folder_.empty())
      fs::remove_all(folder_, ec);
  }

  Result<std::unique_ptr<Database>> open() {
    if (GetParam() == StoreEngine::kSqlite)
      return open_sqlite_store(folder_ / "store.sqlite3");
    return open_postgres_store(postgres_->url());
  }
  std::unique_ptr<Database> open_or_fail() {
    auto db = open();
    if (!db)
      ADD_FAILURE() << db.error();
    return db ? std::move(*db) : nullptr;
  }
  // Sets the stored schema version behind the program's back.
  void set_schema_version(Database& db, int version) {
    auto lock = db.lock();
    std::string sql = GetParam() == StoreEngine::kSqlite
                          ? "PRAGMA user_version = " + std::to_string(version)
                          : "UPDATE vantiro_schema SET version = " + std::to_string(version);
    ASSERT_TRUE(db.exec(sql.c_str()));
  }

  fs::path folder_;
  std::unique_ptr<TestPostgres> postgres_;
};

INSTANTIATE_TEST_SUITE_P(Engines, StoreTest,
                         ::testing::Values(StoreEngine::kSqlite, StoreEngine::kPostgres),
                         engine_name);

TEST_P(StoreTest, ValuesComeBackAsTheyWereBound) {
  auto db = open_or_fail();
  ASSERT_TRUE(db);
  auto lock = db->lock();
  ASSERT_TRUE(db->exec("CREATE TABLE scratch (label TEXT, number BIGINT, note TEXT)"));
  struct Case {
    std::string label;
    std::int64_t number;
    std::optional<std::string> note;
  };
  const std::vector<Case> cases = {
      {"empty", 0, ""},
      {"quotes and marks", -1, "it's a \"?\" -- not a placeholder; $1"},
      {"unicode", std::numeric_limits<std::int64_t>::max(), "Grüße, 会議 🎞"},
      {"null", std::numeric_limits<std::int64_t>::min(), std::nullopt},
  };
  for (const auto& c : cases) {
    Statement insert(*db, "INSERT INTO scratch (label, number, note) VALUES (?, ?, ?)");
    insert.bind(1, c.label).bind(2, c.number);
    c.note ? insert.bind(3, *c.note) : insert.bind_null(3);
    ASSERT_TRUE(insert.run()) << c.label;
    EXPECT_EQ(insert.changes(), 1);
  }
  for (const auto& c : cases) {
    Statement find(*db, "SELECT number, note FROM scratch WHERE label = ?");
    find.bind(1, c.label);
    auto row = find.step();
    ASSERT_TRUE(row && *row) << c.label;
    EXPECT_EQ(find.integer(0), c.number) << c.label;
    EXPECT_EQ(find.is_null(1), !c.note.has_value()) << c.label;
    EXPECT_EQ(find.text(1), c.note.value_or("")) << c.label;
    auto end = find.step();
    ASSERT_TRUE(end);
    EXPECT_FALSE(*end) << c.label;
  }
  // A question mark inside a literal is text; the placeholders after it still count.
  Statement literal(*db, "SELECT '?', ?, 'it''s ?', ?");
  literal.bind(1, std::string_view("first")).bind(2, std::int64_t{2});
  auto row = literal.step();
  ASSERT_TRUE(row && *row) << (row ? "" : row.error());
  EXPECT_EQ(literal.text(0), "?");
  EXPECT_EQ(literal.text(1), "first");
  EXPECT_EQ(literal.text(2), "it's ?");
  EXPECT_EQ(literal.integer(3), 2);
}

TEST_P(StoreTest, TextPostgresCannotHoldIsStoredAndFoundAlike) {
  auto db = open_or_fail();
  ASSERT_TRUE(db);
  auto lock = db->lock();
  ASSERT_TRUE(db->exec("CREATE TABLE scratch (value TEXT)"));
  // A name cut in the middle of a character, and a NUL.
  const std::string odd[] = {std::string("Gr\xC3"), std::string("a\0b", 3), "\xFF\xFE"};
  for (const auto& value : odd) {
    Statement insert(*db, "INSERT INTO scratch (value) VALUES (?)");
    insert.bind(1, value);
    ASSERT_TRUE(insert.run());
    Statement find(*db, "SELECT count(*) FROM scratch WHERE value = ?");
    find.bind(1, value);
    auto row = find.step();
    ASSERT_TRUE(row && *row);
    EXPECT_EQ(find.integer(0), 1);
  }
}

TEST_P(StoreTest, TransactionsCommitOrLeaveNothing) {
  auto db = open_or_fail();
  ASSERT_TRUE(db);
  auto lock = db->lock();
  ASSERT_TRUE(db->exec("CREATE TABLE scratch (id TEXT PRIMARY KEY, n INTEGER NOT NULL)"));
  auto count = [&] {
    Statement st(*db, "SELECT count(*) FROM scratch");
    auto row = st.step();
    return row && *row ? st.integer(0) : -1;
  };
  ASSERT_TRUE(db->begin_write());
  Statement first(*db, "INSERT INTO scratch (id, n) VALUES ('a', 1)");
  ASSERT_TRUE(first.run());
  ASSERT_TRUE(db->exec("ROLLBACK"));
  EXPECT_EQ(count(), 0);

  ASSERT_TRUE(db->begin_write());
  Statement second(*db, "INSERT INTO scratch (id, n) VALUES ('a', 1), ('b', 1)");
  ASSERT_TRUE(second.run());
  ASSERT_TRUE(db->exec("COMMIT"));
  EXPECT_EQ(count(), 2);

  // An upsert as the modules write it; changes() counts the rows an update touched.
  Statement upsert(*db,
                   "INSERT INTO scratch (id, n) VALUES (?, 5) ON CONFLICT (id) DO UPDATE SET n = "
                   "excluded.n");
  upsert.bind(1, std::string_view("a"));
  ASSERT_TRUE(upsert.run());
  Statement skipped(*db, "INSERT INTO scratch (id, n) VALUES ('b', 9) ON CONFLICT (id) DO NOTHING");
  ASSERT_TRUE(skipped.run());
  EXPECT_EQ(skipped.changes(), 0);
  Statement bump(*db, "UPDATE scratch SET n = n + 1 WHERE n = ?");
  bump.bind(1, std::int64_t{1});
  ASSERT_TRUE(bump.run());
  EXPECT_EQ(bump.changes(), 1);  // 'b' only: 'a' was set to 5
  Statement sum(*db, "SELECT sum(n) FROM scratch");
  ASSERT_TRUE(*sum.step());
  EXPECT_EQ(sum.integer(0), 7);
}

TEST_P(StoreTest, JobsOfTheSameSecondKeepTheOrderTheyWereMadeIn) {
  auto db = open_or_fail();
  ASSERT_TRUE(db);
  {
    auto lock = db->lock();
    Statement user(*db,
                   "INSERT INTO users (id, email, password_hash, created_at) VALUES "
                   "('u1', 'one@example.com', 'x', 1)");
    ASSERT_TRUE(user.run());
    // Job ids in the opposite order, so that an order by id would show.
    for (const char* id : {"c", "b", "a"}) {
      Statement job(*db,
                    "INSERT INTO jobs (job_id, user_id, topic, source, status, created_at) "
                    "VALUES (?, 'u1', ?, 'teams', 'pending', 100)");
      job.bind(1, std::string_view(id)).bind(2, std::string("topic ") + id);
      ASSERT_TRUE(job.run());
    }
  }
  JobStore jobs(*db);
  auto listed = jobs.list("u1", 10);
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 3u);
  EXPECT_EQ((*listed)[0].job_id, "a");
  EXPECT_EQ((*listed)[2].job_id, "c");
  auto next = jobs.claim("runner", 30);
  ASSERT_TRUE(next && *next);
  EXPECT_EQ((*next)->job_id, "c");
}

TEST_P(StoreTest, AReopenedStoreKeepsItsRowsAndASchemaNewerThanTheProgramIsRefused) {
  {
    auto db = open_or_fail();
    ASSERT_TRUE(db);
    auto lock = db->lock();
    Statement user(*db,
                   "INSERT INTO users (id, email, password_hash, created_at) VALUES "
                   "('u1', 'one@example.com', 'x', 1)");
    ASSERT_TRUE(user.run());
  }
  {
    auto db = open_or_fail();
    ASSERT_TRUE(db);
    auto lock = db->lock();
    Statement count(*db, "SELECT count(*) FROM users");
    ASSERT_TRUE(*count.step());
    EXPECT_EQ(count.integer(0), 1);
    lock.unlock();
    set_schema_version(*db, 99);
  }
  auto refused = open();
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("schema version 99, newer than this program's"), std::string::npos)
      << refused.error();
}

TEST_P(StoreTest, TheServiceRunsOnTheEngine) {
  TestService service({}, 64ull << 20, [&](ServiceConfig& config) {
    if (postgres_)
      config.database = postgres_->url();
  });
  auto http = service.client();
  std::string key = service.signed_in_key("team@example.com");
  json again = {{"email", "team@example.com"}, {"password", "correct horse"}};
  auto twice = http->Post("/register", again.dump(), "application/json");
  ASSERT_TRUE(twice);
  EXPECT_EQ(twice->status, 409);
  auto login = http->Post("/login", again.dump(), "application/json");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 200) << login->body;

  // A provider connected through its consent page, once per state.
  auto headers = service.key_headers(key);
  auto init = http->Post("/integrations/webex/authorize-init", headers, "", "application/json");
  ASSERT_TRUE(init && init->status == 200);
  std::string url = json::parse(init->body).at("authorize_url");
  std::string state = url.substr(url.find("state=") + 6);
  std::string form = "state=" + state + "&decision=allow";
  auto allowed =
      http->Post("/integrations/webex/authorize", form, "application/x-www-form-urlencoded");
  ASSERT_TRUE(allowed);
  EXPECT_EQ(allowed->status, 303);
  auto replay =
      http->Post("/integrations/webex/authorize", form, "application/x-www-form-urlencoded");
  ASSERT_TRUE(replay);
  EXPECT_EQ(replay->status, 400);
  auto status = http->Get("/integrations/webex/status", headers);
  ASSERT_TRUE(status);
  EXPECT_EQ(json::parse(status->body).at("connected"), true);

  // A job whose link leads nowhere: made, run, failed with a reason, listed.
  int nowhere = free_port();
  json link = {{"link", "http://127.0.0.1:" + std::to_string(nowhere) + "/gone.mp4"}};
  auto made =
      http->Post("/integrations/webex/process-link", headers, link.dump(), "application/json");
  ASSERT_TRUE(made);
  ASSERT_EQ(made->status, 200) << made->body;
  std::string job_id = json::parse(made->body).at("job_id");
  json job = json::object();
  for (int i = 0; i < 600 && job.value("status", "") != "failed"; ++i) {
    auto list = http->Get("/integrations/jobs", headers);
    ASSERT_TRUE(list && list->status == 200);
    job = json::parse(list->body).at("jobs").at(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(job.at("job_id"), job_id);
  EXPECT_EQ(job.at("status"), "failed");
  EXPECT_FALSE(job.at("error").get<std::string>().empty());

  ASSERT_TRUE(http->Post("/integrations/webex/disconnect", headers, "", "application/json"));
  status = http->Get("/integrations/webex/status", headers);
  ASSERT_TRUE(status);
  EXPECT_EQ(json::parse(status->body).at("connected"), false);
}

// --- SQLite only ---------------------------------------------------------------------------

TEST(SqliteStoreTest, AStoreOfTheLastVersionIsUpgradedKeepingAccountsKeysJobsAndDecks) {
  fs::path folder = make_temp_folder("vantiro-upgrade-");
  fs::path file = folder / "store.sqlite3";
  {
    auto db = open_sqlite_store(file);
    ASSERT_TRUE(db) << db.error();
    auto lock = (*db)->lock();
    // Back to version 2, as the program before leases and stored decks left it, with an
    // account, a key and a ready job whose deck is a file.
    ASSERT_TRUE((*db)->exec(
        "DROP TABLE job_decks; ALTER TABLE jobs DROP COLUMN lease_owner; ALTER TABLE jobs DROP "
        "COLUMN lease_until; PRAGMA user_version = 2;"
        "INSERT INTO users (id, email, password_hash, verified, created_at) VALUES ('u1', "
        "'old@example.com', 'hash', 1, 1);"
        "INSERT INTO api_keys (digest, user_id, created_at) VALUES ('d1', 'u1', 1);"));
    Statement job(**db,
                  "INSERT INTO jobs (job_id, user_id, topic, source, status, created_at, "
                  "deck_path, attempts) VALUES ('j1', 'u1', 'Old', 'teams', 'ready', 1, ?, 1)");
    job.bind(1, (folder / "old.pptx").string());
    ASSERT_TRUE(job.run());
  }
  {
    std::ofstream deck(folder / "old.pptx", std::ios::binary);
    deck << "PK old deck";
  }
  auto db = open_sqlite_store(file);
  ASSERT_TRUE(db) << db.error();
  {
    auto lock = (*db)->lock();
    Statement check(**db,
                    "SELECT (SELECT count(*) FROM users), (SELECT count(*) FROM api_keys), "
                    "(SELECT user_version FROM pragma_user_version)");
    ASSERT_TRUE(*check.step());
    EXPECT_EQ(check.integer(0), 1);
    EXPECT_EQ(check.integer(1), 1);
    EXPECT_EQ(check.integer(2), kSqliteSchemaVersion);
  }
  JobStore jobs(**db);
  auto job = jobs.find("u1", "j1");
  ASSERT_TRUE(job && *job);
  EXPECT_EQ((*job)->status, "ready");
  auto deck = jobs.deck(**job);
  ASSERT_TRUE(deck) << deck.error();
  EXPECT_EQ(*deck, "PK old deck");
  db = make_error("closed");
  fs::remove_all(folder);
}

// --- PostgreSQL only ------------------------------------------------------------------------

TEST(PostgresStoreTest, ConnectionFailuresSayWhatFailedWithoutThePassword) {
  VANTIRO_NEED_POSTGRES();
  TestPostgres postgres;
  const std::string secret = "s3cret-pa55word";
  struct Case {
    std::string name;
    std::string connection;
    std::string expected;
  };
  const Case cases[] = {
      {"wrong password", postgres.url_with("postgres:" + secret), "password authentication failed"},
      {"nothing listening",
       "postgresql://postgres:" + secret + "@127.0.0.1:" + std::to_string(free_port()) + "/" +
           postgres.name(),
       "Connection refused"},
      {"unreadable string", "host=127.0.0.1 password=" + secret + " nonsense",
       "not a PostgreSQL connection string"},
  };
  for (const auto& c : cases) {
    auto db = open_postgres_store(c.connection);
    ASSERT_FALSE(db) << c.name;
    EXPECT_NE(db.error().find(c.expected), std::string::npos) << c.name << ": " << db.error();
    EXPECT_EQ(db.error().find(secret), std::string::npos) << c.name << ": " << db.error();
    if (c.name != "unreadable string") {
      EXPECT_NE(db.error().find(postgres.name()), std::string::npos) << db.error();
    }
  }
}

TEST(PostgresStoreTest, ADroppedConnectionIsOpenedAgain) {
  VANTIRO_NEED_POSTGRES();
  TestPostgres postgres;
  auto db = open_postgres_store(postgres.url());
  ASSERT_TRUE(db) << db.error();
  postgres.admin(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
      "AND pid <> pg_backend_pid()");
  auto lock = (*db)->lock();
  EXPECT_TRUE((*db)->ping());
  Statement count(**db, "SELECT count(*) FROM users");
  auto row = count.step();
  ASSERT_TRUE(row) << row.error();
  EXPECT_TRUE(*row);
}

TEST(PostgresStoreTest, InstancesStartingTogetherMakeTheSchemaOnce) {
  VANTIRO_NEED_POSTGRES();
  TestPostgres postgres;
  std::vector<std::string> errors(3);
  {
    std::vector<std::jthread> starts;
    for (auto& error : errors)
      starts.emplace_back([&] {
        auto db = open_postgres_store(postgres.url());
        error = db ? "" : db.error();
      });
  }
  for (const auto& error : errors)
    EXPECT_EQ(error, "");
  EXPECT_EQ(postgres.admin("SELECT version FROM vantiro_schema"),
            std::to_string(kPostgresSchemaVersion));
  EXPECT_EQ(postgres.admin("SELECT count(*) FROM vantiro_schema"), "1");
}

// --- The text rules of the PostgreSQL engine --------------------------------------------------

TEST(PostgresTextTest, PlaceholdersAreNumberedOutsideQuotes) {
  const std::pair<const char*, const char*> cases[] = {
      {"SELECT 1", "SELECT 1"},
      {"a = ? AND b = ?", "a = $1 AND b = $2"},
      {"x = '?' OR y = ?", "x = '?' OR y = $1"},
      {"x = 'it''s ?' OR y = ?", "x = 'it''s ?' OR y = $1"},
      {"\"odd?name\" = ?", "\"odd?name\" = $1"},
  };
  for (const auto& [sql, expected] : cases)
    EXPECT_EQ(numbered_placeholders(sql), expected) << sql;
}

TEST(PostgresTextTest, TextIsMadeStorableTheSameWayEachTime) {
  const std::string replacement = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"Grüße 会議 🎞", "Grüße 会議 🎞"},
      {std::string("a\0b", 3), "a" + replacement + "b"},
      {"cut \xC3", "cut " + replacement},
      {"\xC0\xAF", replacement + replacement},                    // an overlong slash
      {"\xED\xA0\x80", replacement + replacement + replacement},  // a surrogate
      {"\xF4\x90\x80\x80", replacement + replacement + replacement + replacement},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(storable_text(text), expected) << text;
}

TEST(PostgresTextTest, SecretsAreCutOutOfMessages) {
  EXPECT_EQ(without_secret("user pw failed for pw", "pw"), "user *** failed for ***");
  EXPECT_EQ(without_secret("nothing here", ""), "nothing here");
  EXPECT_EQ(without_secret("aaaa", "aa"), "******");
}

}  // namespace
}  // namespace vantiro::service::testing

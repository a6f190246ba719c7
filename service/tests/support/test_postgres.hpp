#pragma once
// The private PostgreSQL cluster of the tests: scripts/test-env.sh starts one with
// pg_virtualenv for the whole run and names it in VANTIRO_TEST_POSTGRES (its password is in
// PGPASSWORD, where libpq finds it). Each test gets a database of its own, dropped at the
// end, so that tests running side by side do not meet.
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "store/database.hpp"

namespace vantiro::service {
// The engine as gtest names the cases of a test run on both.
inline void PrintTo(StoreEngine engine, std::ostream* out) {
  *out << (engine == StoreEngine::kSqlite ? "SQLite" : "PostgreSQL");
}
}  // namespace vantiro::service

namespace vantiro::service::testing {

// Why the tests on PostgreSQL cannot run, or nothing when they can. `installed` tells a
// machine without PostgreSQL (the tests skip) from a run outside the test environment
// (they fail: `make test` must run them).
struct PostgresAbsence {
  bool installed = false;
  std::string reason;
};
std::optional<PostgresAbsence> postgres_absence();

// Skips the test on a machine without PostgreSQL, fails it when the cluster is missing.
#define VANTIRO_NEED_POSTGRES()                                           \
  do {                                                                    \
    if (auto absence = ::vantiro::service::testing::postgres_absence()) { \
      if (absence->installed)                                             \
        FAIL() << absence->reason;                                        \
      GTEST_SKIP() << absence->reason;                                    \
    }                                                                     \
  } while (0)

class TestPostgres {
 public:
  // Creates a fresh database in the test cluster; throws when it cannot.
  TestPostgres();
  // Drops it, whoever is still connected.
  ~TestPostgres();
  TestPostgres(const TestPostgres&) = delete;
  TestPostgres& operator=(const TestPostgres&) = delete;

  // postgresql://user@host:port/database, without a password.
  const std::string& url() const { return url_; }
  const std::string& name() const { return name_; }
  // `url()` with other credentials, for the tests of refused ones.
  std::string url_with(const std::string& user_and_password) const;
  // Runs SQL in the test database as the cluster's owner; throws on failure. The first
  // row's first value, or "".
  std::string admin(const std::string& sql) const;
  // The same in the cluster's maintenance database (for what is done to the test one).
  std::string cluster_admin(const std::string& sql) const;

 private:
  std::string server_;  // postgresql://user@host:port
  std::string name_;
  std::string url_;
};

}  // namespace vantiro::service::testing

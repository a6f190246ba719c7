/*
 * Gives a test its own database in the cluster that VANTIRO_TEST_POSTGRES names, and tells why
 * when there is no such cluster. All SQL goes through run_sql, which opens a new connection for
 * each call, so session settings and temporary tables do not last from one call to the next.
 * Creating and dropping go through the "postgres" database, because a database cannot be dropped
 * over a connection to itself.
 */
#include "test_postgres.hpp"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include <libpq-fe.h>

#include "util/crypto.hpp"

namespace vantiro::service::testing {

namespace {

// libpq wants PQfinish even after a failed connect; the owning pointer sees to it when run_sql
// throws.
struct ConnCloser {
  void operator()(PGconn* conn) const { PQfinish(conn); }
};
struct ResultClearer {
  void operator()(PGresult* result) const { PQclear(result); }
};

std::string run_sql(const std::string& url, const std::string& sql) {
  std::unique_ptr<PGconn, ConnCloser> conn(PQconnectdb(url.c_str()));
  if (PQstatus(conn.get()) != CONNECTION_OK)
    throw std::runtime_error("test cluster: " + std::string(PQerrorMessage(conn.get())));
  std::unique_ptr<PGresult, ResultClearer> result(PQexec(conn.get(), sql.c_str()));
  // A null result counts as a fatal error here, so it ends in the exception too.
  auto status = PQresultStatus(result.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    throw std::runtime_error("test cluster: " + sql + ": " + PQerrorMessage(conn.get()));
  // The value is copied into the returned string before the result is cleared. An SQL NULL also
  // comes back as "".
  if (status == PGRES_TUPLES_OK && PQntuples(result.get()) > 0)
    return PQgetvalue(result.get(), 0, 0);
  return "";
}

std::string server_url() {
  const char* url = std::getenv("VANTIRO_TEST_POSTGRES");
  if (url == nullptr || *url == 0)
    throw std::runtime_error("VANTIRO_TEST_POSTGRES is not set");
  std::string text = url;
  // The cluster's URL ends with its maintenance database; the tests make their own.
  return text.substr(0, text.rfind('/'));
}

}  // namespace

std::optional<PostgresAbsence> postgres_absence() {
  const char* url = std::getenv("VANTIRO_TEST_POSTGRES");
  if (url != nullptr && *url != 0)
    return std::nullopt;
  // With the error code, a missing folder makes the loop run zero times instead of throwing.
  std::error_code ec;
  bool installed = false;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
    if (std::filesystem::exists(entry.path() / "bin" / "initdb", ec))
      installed = true;
  }
  if (!installed)
    return PostgresAbsence{false,
                           "PostgreSQL is not installed here (postgresql-15 and postgresql-common, "
                           "scripts/deps/tests/service.apt): the tests on PostgreSQL are skipped"};
  return PostgresAbsence{true,
                         "PostgreSQL is installed but no test cluster runs: run the tests through "
                         "scripts/test-env.sh (make test does), which starts one"};
}

// url_ is built from the two members declared before it, so their order in the class matters. The
// name goes into SQL unquoted and must stay a plain identifier.
TestPostgres::TestPostgres()
    : server_(server_url()), name_("vantiro_test_" + random_hex(8)), url_(server_ + "/" + name_) {
  run_sql(server_ + "/postgres", "CREATE DATABASE " + name_);
}

TestPostgres::~TestPostgres() {
  try {
    run_sql(server_ + "/postgres", "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  } catch (const std::exception&) {
    // The cluster goes away with the run anyway.
  }
}

// Keeps everything from the "@" on, so the cluster's URL must name a user.
std::string TestPostgres::url_with(const std::string& user_and_password) const {
  auto at = server_.find('@');
  return "postgresql://" + user_and_password + server_.substr(at) + "/" + name_;
}

std::string TestPostgres::admin(const std::string& sql) const {
  return run_sql(url_, sql);
}

std::string TestPostgres::cluster_admin(const std::string& sql) const {
  return run_sql(server_ + "/postgres", sql);
}

}  // namespace vantiro::service::testing

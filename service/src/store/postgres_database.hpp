#pragma once
// The PostgreSQL engine of the store (--database), for a team that runs several instances
// of the service on one database. One connection per instance, behind the store's mutex
// like SQLite's; a connection the server dropped is opened again before the next
// statement. The schema's versions are kept in the table `vantiro_schema`, apart from
// SQLite's, and upgraded under an advisory lock so that instances starting together do
// not upgrade twice.
#include <memory>
#include <string>

#include "store/database.hpp"
#include "vantiro/result.hpp"

namespace vantiro::service {

// The newest schema this program writes to a PostgreSQL store.
inline constexpr int kPostgresSchemaVersion = 1;

// Whether `text` is meant for PostgreSQL: a postgresql:// or postgres:// URI, or a
// key=value connection string.
bool is_postgres_connection_string(const std::string& text);

// Connects (host, database and user from `connection`, or libpq's environment and
// ~/.pgpass) and creates or upgrades the schema. Errors say what failed (unreachable,
// refused credentials, a schema newer than this program's) and where, never with the
// password.
Result<std::unique_ptr<Database>> open_postgres_store(const std::string& connection);

}  // namespace vantiro::service

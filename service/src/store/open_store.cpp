/*
 * Chooses an engine by the form of `database` alone; the chosen opener does the connecting and
 * upgrading.
 */
#include "store/open_store.hpp"

#include "store/data_folder.hpp"
#include "store/postgres_database.hpp"
#include "store/sqlite_database.hpp"

namespace vantiro::service {

Result<std::unique_ptr<Database>> open_store(const std::filesystem::path& data_folder,
                                             const std::string& database) {
  // Comes first because an empty string would fail the check below.
  if (database.empty())
    return open_sqlite_store(data_folder / kStoreFileName);
  // A rough check: "store.db" stops here, but any text with '=' passes on to libpq's parser.
  if (!is_postgres_connection_string(database))
    return make_error(
        "--database takes a PostgreSQL connection string (postgresql://user@host:port/database "
        "or host=... dbname=...)");
  return open_postgres_store(database);
}

}  // namespace vantiro::service

#pragma once
// Picks the store's engine at start: SQLite in the data folder, or PostgreSQL when a
// connection string is given (--database).
#include <filesystem>
#include <memory>
#include <string>

#include "store/database.hpp"
#include "vantiro/result.hpp"

namespace vantiro::service {

// `database` empty: the SQLite store in `data_folder`. Otherwise a PostgreSQL connection
// string; anything else is refused.
Result<std::unique_ptr<Database>> open_store(const std::filesystem::path& data_folder,
                                             const std::string& database);

}  // namespace vantiro::service

#pragma once
// The SQLite engine of the store: a file in the data folder, the default for one person
// on one machine. The schema's version is SQLite's `user_version`.
#include <filesystem>
#include <memory>

#include "store/database.hpp"
#include "vantiro/result.hpp"

namespace vantiro::service {

// The newest schema this program writes to a SQLite store.
inline constexpr int kSqliteSchemaVersion = 3;

// Opens (and creates or upgrades) the store at `file`. A store written by a newer program
// (a higher schema version) is refused, not changed.
Result<std::unique_ptr<Database>> open_sqlite_store(const std::filesystem::path& file);

}  // namespace vantiro::service

#pragma once
// The data folder (--data DIR): made private when the service makes it, and only ever
// changed where the service knows its own files. Called once at start, before anything
// else uses the folder.
#include <filesystem>

#include "store/database.hpp"
#include "vantiro/result.hpp"

namespace vantiro::service {

// The store's file: its presence is what marks a folder as the service's own.
inline constexpr char kStoreFileName[] = "vantiro-service.sqlite3";
// With the store in PostgreSQL, an empty file of this name marks the folder instead.
inline constexpr char kSharedStoreMarkName[] = "vantiro-service.postgresql";

// Makes `folder` ready: a new or empty folder becomes the service's (mode 0700); a folder
// holding the store or the mark is the service's already; any other folder that is not
// empty is refused with a text that says why. Then the service's subfolders are made (and
// the mark, when the store is in PostgreSQL), and the scratch folders it left behind in
// an earlier run (half-received uploads, job and render work) are removed; nothing else
// is.
Status prepare_data_folder(const std::filesystem::path& folder,
                           StoreEngine store = StoreEngine::kSqlite);

}  // namespace vantiro::service

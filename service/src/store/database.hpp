#pragma once
// The service's SQLite store: one connection guarded by one mutex. Every module takes the
// lock for the whole of one logical operation (`auto lock = db.lock();`), so a read and
// the write that depends on it cannot interleave with another request's.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "vantiro/result.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace vantiro::service {

class Database {
 public:
  // Opens (and creates or upgrades) the store at `file`.
  static Result<std::unique_ptr<Database>> open(const std::filesystem::path& file);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  [[nodiscard]] std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }
  sqlite3* handle() const { return db_; }
  // Runs SQL without parameters or rows (schema, transactions). Caller holds the lock.
  Status exec(const char* sql);

 private:
  explicit Database(sqlite3* db) : db_(db) {}
  sqlite3* db_;
  std::mutex mutex_;
};

// A prepared statement. Statements are written in the code, so one that does not prepare
// is a programming fault and throws std::logic_error; running one returns errors as values.
class Statement {
 public:
  Statement(Database& db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, std::int64_t number);
  Statement& bind_null(int index);

  // True while a row is there to read, false at the end.
  Result<bool> step();
  // Steps to the end; for statements without rows.
  Status run();

  std::string text(int column) const;
  std::int64_t integer(int column) const;
  bool is_null(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace vantiro::service

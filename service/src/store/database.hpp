#pragma once
// The service's store: one connection to SQLite (the default, a file in the data folder)
// or to PostgreSQL (--database), guarded by one mutex. Every module takes the lock for the
// whole of one logical operation (`auto lock = db.lock();`), so a read and the write that
// depends on it cannot interleave with another request's of this process.
//
// The modules write one SQL text for both engines, with `?` placeholders; what differs
// between the engines (placeholders, the start of a write transaction, the schema and its
// versions, how a connection is opened and kept) stays behind this interface.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "vantiro/result.hpp"

namespace vantiro::service {

enum class StoreEngine { kSqlite, kPostgres };

// The few pieces of SQL that the engines spell differently, for the modules to put into
// their statements.
struct SqlDialect {
  // The database's clock in whole seconds since 1970: the one clock every instance on a
  // shared database agrees on.
  const char* now_seconds;
  // After a SELECT of rows to change: locks them and passes over rows another transaction
  // holds (empty where one connection does everything, SQLite).
  const char* lock_skip_locked;
};

// One statement as an engine runs it. Used through Statement only.
class PreparedStatement {
 public:
  virtual ~PreparedStatement() = default;
  virtual void bind_text(int index, std::string_view text) = 0;
  virtual void bind_integer(int index, std::int64_t number) = 0;
  virtual void bind_null(int index) = 0;
  virtual void bind_blob(int index, std::string_view bytes) = 0;
  virtual Result<bool> step() = 0;
  virtual std::string text(int column) const = 0;
  virtual std::string blob(int column) const = 0;
  virtual std::int64_t integer(int column) const = 0;
  virtual bool is_null(int column) const = 0;
  // Rows the last INSERT, UPDATE or DELETE changed.
  virtual std::int64_t changes() const = 0;
};

class Database {
 public:
  virtual ~Database() = default;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  [[nodiscard]] std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }
  virtual StoreEngine engine() const = 0;
  virtual const SqlDialect& dialect() const = 0;
  // What the store is, for logs and errors: a file, or a host and a database (never a
  // password).
  virtual std::string describe() const = 0;
  // Runs SQL without parameters or rows (COMMIT, ROLLBACK). Caller holds the lock.
  virtual Status exec(const char* sql) = 0;
  // Starts a transaction that will write, taking the write lock at once where the engine
  // has one (SQLite), so that its reads see what no other writer can change before the
  // commit. Caller holds the lock; ends with exec("COMMIT") or exec("ROLLBACK").
  virtual Status begin_write() = 0;
  // Whether the store answers now (a round trip to the server). Caller holds the lock.
  virtual Status ping() = 0;
  // Caller holds the lock. A statement that does not prepare is a programming fault and
  // throws std::logic_error (PostgreSQL reports it when the statement runs instead).
  virtual std::unique_ptr<PreparedStatement> prepare(const char* sql) = 0;

 protected:
  Database() = default;

 private:
  std::mutex mutex_;
};

// A statement of the code, with `?` placeholders numbered from 1. Running one returns
// errors as values.
class Statement {
 public:
  Statement(Database& db, const char* sql) : impl_(db.prepare(sql)) {}
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, std::string_view text) {
    impl_->bind_text(index, text);
    return *this;
  }
  Statement& bind(int index, std::int64_t number) {
    impl_->bind_integer(index, number);
    return *this;
  }
  Statement& bind_null(int index) {
    impl_->bind_null(index);
    return *this;
  }
  // Bytes as they are (a BLOB, a bytea), not text.
  Statement& bind_blob(int index, std::string_view bytes) {
    impl_->bind_blob(index, bytes);
    return *this;
  }

  // True while a row is there to read, false at the end.
  Result<bool> step() { return impl_->step(); }
  // Steps to the end; for statements without rows.
  Status run();

  std::string text(int column) const { return impl_->text(column); }
  std::int64_t integer(int column) const { return impl_->integer(column); }
  std::string blob(int column) const { return impl_->blob(column); }
  bool is_null(int column) const { return impl_->is_null(column); }
  // Rows changed by the statement once it has run.
  std::int64_t changes() const { return impl_->changes(); }

 private:
  std::unique_ptr<PreparedStatement> impl_;
};

}  // namespace vantiro::service

#pragma once
// A request-level failure: the HTTP status it deserves and a text a person can read.
// Modules that answer requests directly (accounts, jobs, providers) return Outcome<T>;
// the HTTP layer turns a Failure into the one JSON error answer.
#include <string>
#include <utility>
#include <variant>

#include "vantiro/result.hpp"

namespace vantiro::service {

struct Failure {
  int status;
  std::string message;
  // Above 0: when to ask again, in seconds (a 503 for a busy moment: Retry-After).
  int retry_after_s = 0;
};

struct Done {};

template <typename T>
class [[nodiscard]] Outcome {
 public:
  Outcome(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Outcome(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const Failure& failure() const { return std::get<1>(state_); }

 private:
  std::variant<T, Failure> state_;
};

// An internal error (store, disk) becomes a 500 whose text names the operation only; the
// detail goes to the log.
Failure internal_failure(std::string_view operation, const std::string& detail);

}  // namespace vantiro::service

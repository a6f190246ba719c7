#pragma once
// Accounts: registration with e-mail verification, password sign-in, API keys.
// Passwords are kept as Argon2id hashes; API keys and e-mail tokens only as digests, so a
// copy of the store reveals no secret. Any thread (the store serialises); passwords are
// hashed and checked in the hashing pool, so sign-in and registration answer 503 when it
// is full.
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "accounts/hashing_pool.hpp"
#include "accounts/mailer.hpp"
#include "store/database.hpp"
#include "util/failure.hpp"

namespace vantiro::service {

struct User {
  std::string id;
  std::string email;
};

struct LoginReply {
  bool verified = false;
  std::string api_key;  // empty while the e-mail is not verified
};

struct AccountsConfig {
  // Also print the verification link on the console. Only for an interactive terminal: a
  // link is a secret, and captured logs travel further than a console.
  bool print_links_to_console = false;
};

class Accounts {
 public:
  Accounts(Database& db, Mailer& mail, HashingPool& hashing, AccountsConfig config)
      : db_(db), mail_(mail), hashing_(hashing), config_(config) {}

  // Creates an unverified account and mails the verification link. Registering again an
  // address that is not verified yet (with its password) mails a fresh link.
  Outcome<User> register_user(const std::string& email, const std::string& password,
                              const std::string& client);
  // A new API key for a verified account; no key (and no error) for an unverified one.
  Outcome<LoginReply> login(const std::string& email, const std::string& password);
  // Redeems a verification token once; answers a new API key.
  Outcome<std::string> verify(const std::string& token);
  // The account that owns `api_key`, if any.
  std::optional<User> user_for_key(const std::string& api_key);

  static std::optional<std::string> normalize_email(const std::string& email);

 private:
  Outcome<Done> send_verification(const User& user);
  // In the hashing pool: a new hash of `password`, and whether it matches `stored` (an
  // empty `stored`: no account, checked against a stand-in at the same cost).
  Outcome<std::string> hash_in_pool(const std::string& password, std::string_view operation);
  Outcome<bool> check_in_pool(const std::string& password, const std::string& stored);
  Result<std::string> issue_key(const std::string& user_id);
  bool too_many_failures(const std::string& email);
  void note_failure(const std::string& email);

  Database& db_;
  Mailer& mail_;
  HashingPool& hashing_;
  AccountsConfig config_;
  // Failed sign-ins per address, to slow down password guessing.
  std::mutex failures_mutex_;
  std::map<std::string, std::pair<int, std::chrono::steady_clock::time_point>> failures_;
};

}  // namespace vantiro::service

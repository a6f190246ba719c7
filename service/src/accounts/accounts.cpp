/*
 * Registers accounts, proves their e-mail addresses, signs users in and resolves API keys to
 * users. An account starts unverified; a mailed token, redeemed through verify(), marks it
 * verified and yields a first key, and later keys come from login(). Passwords go through the
 * hashing pool while the store lock is not held, so slow hashes do not hold up other store work.
 * The failed sign-in table lives in memory under its own mutex, and login() must consult it before
 * it adds to it.
 */
#include "accounts/accounts.hpp"

#include <algorithm>
#include <cctype>
#include <ctime>

#include "util/crypto.hpp"
#include "util/log.hpp"

namespace vantiro::service {
namespace {

// Counted in bytes, not characters. The refusal text in register_user() repeats the number, so
// change both together.
constexpr size_t kMinPasswordLength = 8;
// Longer passwords only cost hashing time; nobody types 1024 characters.
constexpr size_t kMaxPasswordLength = 1024;
// The mail text in send_verification() promises the same 24 hours in words.
constexpr std::int64_t kTokenLifetimeSeconds = 24 * 3600;
constexpr int kMaxFailures = 5;
constexpr auto kFailureWindow = std::chrono::minutes(15);

std::int64_t now_seconds() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

// One shared answer for a malformed address, an unknown account and a wrong password, so the reply
// does not tell them apart.
const Failure kWrongCredentials{401, "Wrong e-mail address or password."};

}  // namespace

// `operation` must read on after "could not": "create the account" becomes "The service could not
// create the account. Please try again." The detail goes to the log only and never into the
// answer.
Failure internal_failure(std::string_view operation, const std::string& detail) {
  log_line(LogPriority::kError,
           std::string("internal error while ") + std::string(operation) + ": " + detail);
  return Failure{500, "The service could not " + std::string(operation) + ". Please try again."};
}

std::optional<std::string> Accounts::normalize_email(const std::string& email) {
  auto begin = std::find_if_not(email.begin(), email.end(), ::isspace);
  auto end = std::find_if_not(email.rbegin(), email.rend(), ::isspace).base();
  // For text that is all spaces the forward search stops at the end and the backward one at the
  // start, so begin lies past end; building a string from that range would be invalid.
  if (begin >= end)
    return std::nullopt;
  std::string text(begin, end);
  if (text.size() > 254)
    return std::nullopt;
  for (char& c : text) {
    auto u = static_cast<unsigned char>(c);
    // Control characters, spaces and angle brackets have no place in an address, and a
    // line break would let the address write its own mail headers.
    if (u <= 0x20 || u == 0x7f || c == '<' || c == '>' || c == ',' || c == ';' || c == '"')
      return std::nullopt;
    c = static_cast<char>(std::tolower(u));
  }
  auto at = text.find('@');
  if (at == std::string::npos || at == 0 || text.find('@', at + 1) != std::string::npos)
    return std::nullopt;
  std::string domain = text.substr(at + 1);
  auto dot = domain.find('.');
  if (dot == std::string::npos || dot == 0 || domain.back() == '.')
    return std::nullopt;
  return text;
}

Outcome<User> Accounts::register_user(const std::string& email, const std::string& password,
                                      const std::string& client) {
  auto address = normalize_email(email);
  if (!address)
    return Failure{400, "Please enter a valid e-mail address."};
  if (password.size() < kMinPasswordLength)
    return Failure{400, "Password must be at least 8 characters."};
  if (password.size() > kMaxPasswordLength)
    return Failure{400, "Password is too long."};

  // Hash before taking the store lock: it is the slow part.
  auto hash = hash_in_pool(password, "create the account");
  if (!hash)
    return hash.failure();

  User user;
  {
    auto lock = db_.lock();
    Statement find(db_, "SELECT id, password_hash, verified FROM users WHERE email = ?");
    find.bind(1, *address);
    auto row = find.step();
    if (!row)
      return internal_failure("create the account", row.error());
    if (*row) {
      // Copied out while the lock is held, because the password check below runs after it is
      // released.
      std::string stored = find.text(1);
      bool verified = find.integer(2) != 0;
      user = User{find.text(0), *address};
      lock.unlock();
      const Failure exists{409,
                           "An account with this e-mail address already exists. Please sign in."};
      if (verified)
        return exists;
      // Only someone who knows the password gets a fresh link for an unverified account; others
      // get the same 409 as for a verified one.
      auto same_password = check_in_pool(password, stored);
      if (!same_password)
        return same_password.failure();
      if (!*same_password)
        return exists;
    } else {
      user = User{random_hex(16), *address};
      // Another instance of the service on the same database may have made the account
      // since the look-up: then nothing is inserted, and the address is taken.
      Statement insert(db_,
                       "INSERT INTO users (id, email, password_hash, client, verified, created_at)"
                       " VALUES (?, ?, ?, ?, 0, ?) ON CONFLICT (email) DO NOTHING");
      // The client text is cut to its first 64 bytes. The row starts with verified = 0, which only
      // verify() changes.
      insert.bind(1, user.id).bind(2, user.email).bind(3, *hash).bind(4, client.substr(0, 64));
      insert.bind(5, now_seconds());
      if (auto st = insert.run(); !st)
        return internal_failure("create the account", st.error());
      if (insert.changes() == 0)
        return Failure{409, "An account with this e-mail address already exists. Please sign in."};
    }
  }
  // When mailing fails the account row stays. Registering again with the same password then takes
  // the unverified branch above and mails a new link.
  if (auto sent = send_verification(user); !sent)
    return sent.failure();
  log_line("account registered: user " + user.id);
  return user;
}

Outcome<Done> Accounts::send_verification(const User& user) {
  std::string token = random_token(32);
  {
    // The digest is stored before the mail goes out, so the link already works when it arrives.
    // The block ends before the send, so a slow mail server does not hold the store lock.
    auto lock = db_.lock();
    Statement insert(db_,
                     "INSERT INTO email_tokens (digest, user_id, expires_at) VALUES (?, ?, ?)");
    insert.bind(1, secret_digest(token)).bind(2, user.id);
    insert.bind(3, now_seconds() + kTokenLifetimeSeconds);
    if (auto st = insert.run(); !st)
      return internal_failure("send the verification mail", st.error());
  }
  std::string link = "vantiro://verify?token=" + token;
  std::string body =
      "Welcome to Vantiro.\n\n"
      "Open this link on the computer where Vantiro runs to verify your e-mail address and "
      "sign in:\n\n" +
      link +
      "\n\nThe link works once and expires in 24 hours. If you did not create an account, "
      "ignore this message.\n";
  auto sent = mail_.send(user.email, "Verify your Vantiro account", body);
  if (!sent)
    return internal_failure("send the verification mail", sent.error());
  log_line("verification mail for user " + user.id + " " + *sent);
  if (config_.print_links_to_console)
    log_line("open to verify: " + link);
  return Done{};
}

bool Accounts::too_many_failures(const std::string& email) {
  std::lock_guard lock(failures_mutex_);
  auto it = failures_.find(email);
  if (it == failures_.end())
    return false;
  // The window runs from the first failure, not the latest. Dropping the old entry here lets the
  // next note_failure() start again from a count of zero.
  if (std::chrono::steady_clock::now() - it->second.second > kFailureWindow) {
    failures_.erase(it);
    return false;
  }
  // The fifth failure brings the count to 5, so the sixth attempt is refused before any hashing.
  return it->second.first >= kMaxFailures;
}

void Accounts::note_failure(const std::string& email) {
  std::lock_guard lock(failures_mutex_);
  // Made-up addresses must not grow the table without bound: old entries go first.
  if (failures_.size() >= 10000) {
    auto now = std::chrono::steady_clock::now();
    std::erase_if(failures_,
                  [&](const auto& entry) { return now - entry.second.second > kFailureWindow; });
    if (failures_.size() >= 10000)
      failures_.clear();
  }
  auto& entry = failures_[email];
  // A new entry has count 0, so only the first failure sets the time; later ones do not extend the
  // window.
  if (entry.first == 0)
    entry.second = std::chrono::steady_clock::now();
  ++entry.first;
}

Outcome<std::string> Accounts::hash_in_pool(const std::string& password,
                                            std::string_view operation) {
  // Two layers of failure: the outer one is the pool refusing the job and passes through
  // unchanged, the inner one is the hash itself failing and becomes a 500. The password can be
  // captured by reference because run() blocks until the job is done.
  auto hash = hashing_.run<Result<std::string>>([&password] { return hash_password(password); });
  if (!hash)
    return hash.failure();
  if (!*hash)
    return internal_failure(operation, hash->error());
  return std::move(*hash).value();
}

Outcome<bool> Accounts::check_in_pool(const std::string& password, const std::string& stored) {
  return hashing_.run<bool>([&password, &stored] {
    if (!stored.empty())
      return verify_password(password, stored);
    // The same time as a real check, so that timing does not tell which addresses have
    // accounts. Made once, on a worker like every hash.
    static const auto stand_in = hash_password("not a real password");
    if (stand_in)
      (void)verify_password(password, *stand_in);
    return false;
  });
}

Outcome<LoginReply> Accounts::login(const std::string& email, const std::string& password) {
  auto address = normalize_email(email);
  if (!address || password.empty() || password.size() > kMaxPasswordLength)
    return kWrongCredentials;
  if (too_many_failures(*address))
    return Failure{429, "Too many failed sign-ins. Please wait 15 minutes and try again."};

  std::string user_id, stored;
  bool verified = false;
  {
    auto lock = db_.lock();
    Statement find(db_, "SELECT id, password_hash, verified FROM users WHERE email = ?");
    find.bind(1, *address);
    auto row = find.step();
    if (!row)
      return internal_failure("sign you in", row.error());
    if (*row) {
      user_id = find.text(0);
      stored = find.text(1);
      verified = find.integer(2) != 0;
    }
  }
  // An address without an account is checked too (see check_in_pool), and refused alike
  // when the pool is full: neither the time nor the answer tells which addresses have one.
  auto matches = check_in_pool(password, stored);
  // A refusal by the pool says nothing about the password, so it is not noted as a failed sign-in.
  if (!matches)
    return matches.failure();
  if (user_id.empty() || !*matches) {
    note_failure(*address);
    return kWrongCredentials;
  }
  // Looked at only after the password matched, so a wrong guess does not learn that the account is
  // unverified.
  if (!verified)
    return LoginReply{false, ""};
  auto key = issue_key(user_id);
  if (!key)
    return internal_failure("sign you in", key.error());
  log_line("signed in: user " + user_id);
  return LoginReply{true, *key};
}

Outcome<std::string> Accounts::verify(const std::string& token) {
  const Failure invalid{400, "This verification link is invalid or has expired."};
  if (token.empty() || token.size() > 256)
    return invalid;
  std::string user_id;
  {
    auto lock = db_.lock();
    // The transaction opens before the look-up, so deleting the token and marking the user take
    // effect together or not at all.
    if (auto st = db_.begin_write(); !st)
      return internal_failure("verify", st.error());
    Statement find(db_, "SELECT user_id, expires_at FROM email_tokens WHERE digest = ?");
    std::string digest = secret_digest(token);
    find.bind(1, digest);
    auto row = find.step();
    bool found = row && *row && find.integer(1) > now_seconds();
    std::string owner = found ? find.text(0) : "";
    // A token works once, whatever happens next. Only the instance whose delete took the
    // token redeems it: another one on the same database may have read it too.
    Statement burn(db_, "DELETE FROM email_tokens WHERE digest = ?");
    burn.bind(1, digest);
    auto burned = burn.run();
    found = found && burned && burn.changes() == 1;
    if (found)
      user_id = owner;
    Statement expired(db_, "DELETE FROM email_tokens WHERE expires_at <= ?");
    expired.bind(1, now_seconds());
    // The sweep runs only if the first delete worked, so its status cannot overwrite an earlier
    // error.
    if (burned)
      burned = expired.run();
    Statement mark(db_, "UPDATE users SET verified = 1 WHERE id = ?");
    mark.bind(1, user_id);
    // Without a valid token there is no user to mark; the default Status counts as success, and
    // the deletes are still committed.
    auto marked = found ? mark.run() : Status{};
    // Rolling back also restores the token, so the link can be tried again after a store error.
    if (!row || !burned || !marked) {
      (void)db_.exec("ROLLBACK");
      return internal_failure("verify", !row      ? row.error()
                                        : !burned ? burned.error()
                                                  : marked.error());
    }
    if (auto st = db_.exec("COMMIT"); !st)
      return internal_failure("verify", st.error());
  }
  if (user_id.empty())
    return invalid;
  // issue_key() takes the store lock itself, so the block above has to end first.
  auto key = issue_key(user_id);
  if (!key)
    return internal_failure("verify", key.error());
  log_line("e-mail verified: user " + user_id);
  return *key;
}

Result<std::string> Accounts::issue_key(const std::string& user_id) {
  // 32 random bytes; only its digest is kept.
  std::string key = "vk_" + random_token(32);
  auto lock = db_.lock();
  // Declared after the lock, so the statement is destroyed while the lock is still held.
  Statement insert(db_, "INSERT INTO api_keys (digest, user_id, created_at) VALUES (?, ?, ?)");
  insert.bind(1, secret_digest(key)).bind(2, user_id).bind(3, now_seconds());
  if (auto st = insert.run(); !st)
    return make_error(st.error());
  return key;
}

std::optional<User> Accounts::user_for_key(const std::string& api_key) {
  if (api_key.empty() || api_key.size() > 256)
    return std::nullopt;
  auto lock = db_.lock();
  Statement find(db_,
                 "SELECT users.id, users.email FROM api_keys JOIN users ON users.id = "
                 "api_keys.user_id WHERE api_keys.digest = ? AND users.verified = 1");
  // Keys are stored as digests, so the presented key is digested the same way and matched on that.
  find.bind(1, secret_digest(api_key));
  auto row = find.step();
  if (!row || !*row)
    return std::nullopt;
  return User{find.text(0), find.text(1)};
}

}  // namespace vantiro::service

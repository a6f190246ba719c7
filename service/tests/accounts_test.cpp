// Accounts: registration, verification by mailed link, sign-in, and what is kept on disk.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "accounts/accounts.hpp"
#include "test_media.hpp"
#include "test_service.hpp"

namespace vantiro::service::testing {
namespace {

using nlohmann::json;

// Gives each test a TestService and an HTTP client for it. googletest builds a new fixture per
// test, so the objects are not carried over. `service` is declared before `http` because the
// client is made from it, and members are destroyed in reverse order.
class AccountsTest : public ::testing::Test {
 protected:
  // The result is false when no response came at all, so callers test it before they read the
  // status.
  httplib::Result post(const std::string& path, const json& body) {
    return http->Post(path, body.dump(), "application/json");
  }
  // Checks the status and answers the parsed body. ASSERT macros work only in functions returning
  // void, hence the EXPECT followed by an early return.
  json login(const std::string& email, const std::string& password, int expected_status) {
    auto res = post("/login", {{"email", email}, {"password", password}});
    EXPECT_TRUE(res);
    if (!res)
      return {};
    EXPECT_EQ(res->status, expected_status) << res->body;
    return json::parse(res->body);
  }

  TestService service;
  std::unique_ptr<httplib::Client> http = service.client();
};

// Follows one account from registration through the mailed link to sign-in. The address is
// registered in mixed case and looked up in lower case, so the test also covers its normalization.
TEST_F(AccountsTest, RegisterVerifyAndSignIn) {
  auto registered =
      post("/register",
           {{"email", "Ada@Example.com"}, {"password", "analytical"}, {"client", "vantiro"}});
  ASSERT_TRUE(registered);
  EXPECT_EQ(registered->status, 200);

  // Before verification: success without a key.
  json early = login("ada@example.com", "analytical", 200);
  EXPECT_FALSE(early.contains("api_key"));

  std::string token = service.latest_token("ada@example.com");
  ASSERT_FALSE(token.empty());
  auto verified = http->Get("/verify?token=" + token);
  ASSERT_TRUE(verified);
  EXPECT_EQ(verified->status, 200);
  std::string key_from_link = json::parse(verified->body).at("api_key");
  // 32 bytes are 256 bits; at 6 bits a character that takes 43 characters, or 44 with padding.
  EXPECT_GE(key_from_link.size(), 43u);  // 32 random bytes in Base64

  // A link works once.
  auto again = http->Get("/verify?token=" + token);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 400);
  EXPECT_FALSE(json::parse(again->body).value("error", "").empty());

  // Capitals and a trailing blank must still lead to the same account.
  json signed_in = login("ADA@example.com ", "analytical", 200);
  std::string key = signed_in.at("api_key");
  // The key from the link must go on working after a sign-in has answered one as well.
  for (const std::string& k : {key_from_link, key}) {
    auto credits = http->Get("/credits", service.key_headers(k));
    ASSERT_TRUE(credits);
    EXPECT_EQ(credits->status, 200);
    EXPECT_EQ(json::parse(credits->body).at("email"), "ada@example.com");
  }
}

TEST_F(AccountsTest, RefusalsCarryReadableErrors) {
  // The wrong-password and 409 rows need an account that exists.
  service.signed_in_key("grace@example.com", "cobol-forever");
  struct Case {
    const char* path;
    json body;
    int status;
  };
  // Wrong password, unknown address and missing password all expect 401, so the status does not
  // tell which addresses are registered. "1234567" is a password of seven characters, which is too
  // short. The address with CR and LF would add a header line if it were copied into a mail.
  const Case cases[] = {
      {"/login", {{"email", "grace@example.com"}, {"password", "wrong password"}}, 401},
      {"/login", {{"email", "nobody@example.com"}, {"password", "cobol-forever"}}, 401},
      {"/login", {{"email", "grace@example.com"}}, 401},
      {"/register", {{"email", "short@example.com"}, {"password", "1234567"}}, 400},
      {"/register", {{"email", "not-an-address"}, {"password", "long enough"}}, 400},
      {"/register", {{"email", "a@b.co\r\nBcc: x@evil.example"}, {"password", "long enough"}}, 400},
      {"/register", {{"email", "grace@example.com"}, {"password", "another one"}}, 409},
  };
  for (const auto& c : cases) {
    // Names the failing row, since the checks below are the same for all of them.
    SCOPED_TRACE(std::string(c.path) + " " + c.body.dump());
    auto res = post(c.path, c.body);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    json body = json::parse(res->body);
    EXPECT_FALSE(body.value("error", "").empty());
    EXPECT_FALSE(body.contains("api_key"));
  }
  // None of these was issued by the service; the last holds a percent-encoded NUL and line feed.
  for (const char* token : {"", "made-up-token", "%00%0a"}) {
    auto res = http->Get(std::string("/verify?token=") + token);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400) << token;
    EXPECT_FALSE(json::parse(res->body).value("error", "").empty());
  }
}

TEST_F(AccountsTest, RepeatedWrongPasswordsAreSlowedDown) {
  service.signed_in_key("guess@example.com", "right password");
  // Five wrong attempts are still answered 401; the sixth request meets the limit.
  for (int i = 0; i < 5; ++i)
    login("guess@example.com", "wrong password", 401);
  // Even the right password waits now: the window is what stops guessing.
  json blocked = login("guess@example.com", "right password", 429);
  EXPECT_FALSE(blocked.value("error", "").empty());
}

// Searches the raw bytes of the database instead of querying it, so a secret would be found in
// whatever table or column it was written to.
TEST_F(AccountsTest, SecretsAreKeptOnlyAsHashes) {
  std::string key = service.signed_in_key("secret@example.com", "my secret passphrase");
  std::string store = read_bytes(service.data() / "vantiro-service.sqlite3");
  // In write-ahead mode SQLite keeps recent commits in the -wal file until a checkpoint, so the
  // main file alone could miss them.
  for (const auto& entry : std::filesystem::directory_iterator(service.data()))
    if (entry.path().string().find("sqlite3-wal") != std::string::npos)
      store += read_bytes(entry.path());
  EXPECT_EQ(store.find("my secret passphrase"), std::string::npos);
  EXPECT_EQ(store.find(key), std::string::npos);
  // Shows that the password's hash did reach the searched bytes; the two checks above would also
  // pass on an empty store.
  EXPECT_NE(store.find("$argon2id$"), std::string::npos);
}

// Capturing starts before the account is made, so the log covers registration and verification as
// well as the later requests.
TEST_F(AccountsTest, TheLogNamesRequestsButNoSecrets) {
  ::testing::internal::CaptureStdout();
  std::string key = service.signed_in_key("quiet@example.com", "do not log me");
  std::string token_mail = service.latest_token("quiet@example.com");
  json signed_in = login("quiet@example.com", "do not log me", 200);
  (void)http->Get("/credits", service.key_headers(key));
  // This also ends the capture, so it comes after the last request.
  std::string log = ::testing::internal::GetCapturedStdout();
  // The two lines expected here prove that requests were logged at all, without which the search
  // for secrets would mean nothing.
  EXPECT_NE(log.find("POST /login 200"), std::string::npos) << log;
  EXPECT_NE(log.find("GET /verify 200"), std::string::npos) << log;
  // Covers the password, the mailed token and the keys from both ways of signing in.
  for (const std::string& secret : {std::string("do not log me"), key, token_mail,
                                    signed_in.value("api_key", std::string("-"))})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

// Normalizing trims the ends and lowers the case. The refused forms include a missing name or
// domain, a domain without a dot or with one at its end, a doubled "@", blanks or line feeds
// inside, and angle brackets.
TEST(EmailAddressTest, NormalizesAndRefuses) {
  EXPECT_EQ(Accounts::normalize_email("  Bob@Example.COM "), "bob@example.com");
  for (const char* bad :
       {"", "bob", "@example.com", "bob@", "bob@example", "bob@@example.com", "bob@example.com.",
        "b ob@example.com", "bob@exa\nmple.com", "<bob@example.com>"})
    EXPECT_FALSE(Accounts::normalize_email(bad)) << bad;
}

}  // namespace
}  // namespace vantiro::service::testing

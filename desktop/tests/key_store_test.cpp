/*
 * Checks saving, reading and clearing the API key, first as commands on a fake backend, then by
 * direct calls on the libsecret store. The rule throughout is that a read answers null when the
 * keychain gives trouble, while saving and clearing report the error. The RealKeychain tests run
 * only with VANTIRO_TEST_ENV set; the last test runs without it, as it needs a bus that cannot be
 * reached.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "commands/key_store.hpp"
#include "platform/linux/secret_store_libsecret.hpp"
#include "tests/fake_backend.hpp"

namespace vantiro::desktop {
namespace {

using testing::call;

TEST(KeyStoreCommands, ReadNeverFailsAndHidesKeychainTrouble) {
  testing::FakeBackend fake;
  EXPECT_TRUE(call(fake.commands(), "get_api_key", Json::object()).value.is_null());

  // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is not a continuation byte, so the text is
  // invalid.
  fake.secrets->items[{"app.vantiro.test", "api_key"}] = std::string("\xC3\x28", 2);
  EXPECT_TRUE(call(fake.commands(), "get_api_key", Json::object()).value.is_null())
      << "a secret that is not UTF-8 text reads as no key";

  fake.secrets->failure = "Cannot connect to the keyring";
  auto read = call(fake.commands(), "get_api_key", Json::object());
  // Checked apart from the value, since a null value alone would not show that the command
  // succeeded.
  EXPECT_TRUE(read.ok());
  EXPECT_TRUE(read.value.is_null());
}

TEST(KeyStoreCommands, StoreAndClearPassTheKeychainErrorOn) {
  testing::FakeBackend fake;
  fake.secrets->failure = "The keyring is locked";
  auto save = call(fake.commands(), "save_api_key", {{"apiKey", "k-123"}});
  EXPECT_EQ(save.status, CommandReply::Status::kFailed);
  EXPECT_EQ(save.error, "The keyring is locked");
  auto clear = call(fake.commands(), "clear_api_key", Json::object());
  EXPECT_EQ(clear.error, "The keyring is locked");
}

TEST(KeyStoreCommands, ItemIsAddressedByApplicationIdAndApiKeyAccount) {
  testing::FakeBackend fake;
  ASSERT_TRUE(call(fake.commands(), "save_api_key", {{"apiKey", ""}}).ok());
  // Has to stop the test on failure: begin() of an empty map must not be dereferenced below.
  ASSERT_EQ(fake.secrets->items.size(), 1u);
  EXPECT_EQ(fake.secrets->items.begin()->first,
            (std::pair<std::string, std::string>{"app.vantiro.test", "api_key"}));
  EXPECT_EQ(call(fake.commands(), "get_api_key", Json::object()).value, "");
}

// Against the real Secret Service: a gnome-keyring daemon on the test environment's bus.
class RealKeychain : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("VANTIRO_TEST_ENV"))
      GTEST_SKIP() << "needs scripts/test-env.sh";
    // Clears what an aborted run may have left, and relies on removing an absent item being a
    // success.
    ASSERT_TRUE(store.remove(service, "api_key").ok());
  }
  void TearDown() override {
    // GoogleTest calls TearDown even when SetUp skipped, so the check is repeated to keep the
    // keychain untouched.
    if (std::getenv("VANTIRO_TEST_ENV")) {
      EXPECT_TRUE(store.remove(service, "api_key").ok());
    }
  }

  LibsecretStore store;
  // One item per test, so that tests running side by side do not meet.
  const std::string service = std::string("app.vantiro.test.") +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name();
};

TEST_F(RealKeychain, SaveReplaceReadClear) {
  EXPECT_TRUE(get_api_key(store, service).value().is_null());

  ASSERT_TRUE(save_api_key(store, service, "first-key").ok());
  EXPECT_EQ(get_api_key(store, service).value(), "first-key");
  ASSERT_TRUE(save_api_key(store, service, "second key with ünïcode").ok());
  EXPECT_EQ(get_api_key(store, service).value(), "second key with ünïcode");

  ASSERT_TRUE(clear_api_key(store, service).ok());
  ASSERT_TRUE(clear_api_key(store, service).ok()) << "clearing twice succeeds";
  EXPECT_TRUE(get_api_key(store, service).value().is_null());
}

TEST_F(RealKeychain, KeyWithANulCharacterIsKeptWhole) {
  // The length is given because the constructor would otherwise stop at the NUL: 5 characters, the
  // NUL and 13 more make 19.
  const std::string key("k-123\0after-the-nul", 19);
  ASSERT_TRUE(save_api_key(store, service, key).ok());
  const Json read = get_api_key(store, service).value();
  // Stops here on null, from which get<std::string>() would throw.
  ASSERT_TRUE(read.is_string());
  EXPECT_EQ(read.get<std::string>(), key);
  EXPECT_EQ(read.dump(), "\"k-123\\u0000after-the-nul\"");
}

TEST_F(RealKeychain, ItemsOfOtherServicesAreSeparate) {
  ASSERT_TRUE(save_api_key(store, service, "mine").ok());
  EXPECT_TRUE(get_api_key(store, service + ".other").value().is_null());
  ASSERT_TRUE(clear_api_key(store, service + ".other").ok());
  EXPECT_EQ(get_api_key(store, service).value(), "mine");
}

TEST(NoSecretService, StoreFailsWithTheKeychainTextAndReadGivesNull) {
  // A bus that is not there: the keychain cannot be reached at all.
  testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantiro-bus");
  LibsecretStore store;
  // The second key holds a NUL (8 + 1 + 4 = 13 characters), so both kinds of key go through the
  // failing save.
  for (const std::string& key : {std::string("kz-value-123"), std::string("kz-value\0-123", 13)}) {
    auto saved = save_api_key(store, "app.vantiro.keystore-test", key);
    ASSERT_FALSE(saved.ok());
    EXPECT_FALSE(saved.error().empty());
    // The error text must not reveal the key. The part searched for stands before the NUL, so it
    // would be found even in a message cut off there.
    EXPECT_EQ(saved.error().find("kz-value"), std::string::npos) << saved.error();
  }
  EXPECT_FALSE(clear_api_key(store, "app.vantiro.keystore-test").ok());
  EXPECT_TRUE(get_api_key(store, "app.vantiro.keystore-test").value().is_null());
}

}  // namespace
}  // namespace vantiro::desktop

// The portable rules behind the page's facilities: which URLs may leave the app, which
// interface file answers a path, deep-link holding, and the scripts run in the page.
#include <gtest/gtest.h>

#include "shell/assets.hpp"
#include "shell/deep_links.hpp"
#include "shell/page_script.hpp"
#include "shell/url_policy.hpp"

namespace vantiro::desktop {
namespace {

TEST(UrlPolicyTest, OpensOnlyWebMailAndPhoneUrls) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://vantiro.app/help", nullptr},
      {"HTTP://127.0.0.1:8787/x", nullptr},
      {"mailto:team@example.com?subject=Deck", nullptr},
      {"tel:+15551234", nullptr},
      {"file:///etc/passwd", "URL scheme not allowed: file"},
      {"javascript:alert(1)", "URL scheme not allowed: javascript"},
      {"vantiro://verify?token=x", "URL scheme not allowed: vantiro"},
      {"/home/me/deck.pptx", "URL scheme not allowed: (none)"},
      {"", "URL scheme not allowed: (none)"},
      {"https:///etc/passwd", "URL has no host"},
      {"https:evil", "URL has no host"},
      {"mailto:", "URL is empty after its scheme"},
      {"https://a.com/x y", "URL contains whitespace or control characters"},
      {"https://a.com/\n", "URL contains whitespace or control characters"},
  };
  for (const auto& [url, error] : cases) {
    Status status = check_external_url(url);
    if (error) {
      ASSERT_FALSE(status.ok()) << url;
      EXPECT_EQ(status.error(), error) << url;
    } else {
      EXPECT_TRUE(status.ok()) << url << ": " << status.error();
    }
  }
}

TEST(UrlPolicyTest, AllowsTheServiceOriginOnAnyPort) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://127.0.0.1:8787", "http://127.0.0.1/*"},
      {"https://api.vantiro.app/v1/", "https://api.vantiro.app/*"},
      {"http://user:pw@localhost:9000/x", "http://localhost/*"},
      {"http://[::1]:8787", "http://[::1]/*"},
      {"ftp://127.0.0.1", ""},
      {"http://", ""},
      {"127.0.0.1:8787", ""},
  };
  for (const auto& [url, pattern] : cases)
    EXPECT_EQ(origin_pattern(url), pattern) << url;
}

TEST(AssetLookupTest, AnswersFilesTheStartPageOr404) {
  // This stands in for the set of interface files. Its names have no leading slash, so "/logo.svg"
  // is found only if the lookup asks for "logo.svg".
  const auto exists = [](const std::string& path) {
    return path == "index.html" || path == "assets/index-1a2b.js" || path == "logo.svg";
  };
  struct Case {
    const char* url_path;
    bool found;
    const char* path;
    const char* mime;
  };
  // A path that names a file gets that file. Page routes such as "/settings" match no file and get
  // index.html, so the interface can handle them itself, while missing names such as
  // "/favicon.ico" are not found. Paths with ".." are not found either, even "/../index.html",
  // which would collapse to an existing file.
  const Case cases[] = {
      {"/", true, "index.html", "text/html"},
      {"", true, "index.html", "text/html"},
      {"/index.html", true, "index.html", "text/html"},
      {"/assets/index-1a2b.js", true, "assets/index-1a2b.js", "text/javascript"},
      {"/logo.svg", true, "logo.svg", "image/svg+xml"},
      {"/settings", true, "index.html", "text/html"},
      {"/library/q3-review/", true, "index.html", "text/html"},
      {"/assets/missing.js", false, "", ""},
      {"/favicon.ico", false, "", ""},
      {"/../index.html", false, "", ""},
      {"/assets/../../etc/passwd", false, "", ""},
  };
  for (const auto& item : cases) {
    AssetLookup lookup = lookup_asset(item.url_path, exists);
    EXPECT_EQ(lookup.found, item.found) << item.url_path;
    // The path and type are compared only for found entries; the empty strings in the other rows
    // are placeholders.
    if (item.found) {
      EXPECT_EQ(lookup.path, item.path) << item.url_path;
      EXPECT_EQ(lookup.mime_type, item.mime) << item.url_path;
    }
  }
  // An extension without a known type falls back to the general binary type.
  EXPECT_EQ(mime_type_for("deck.bin"), "application/octet-stream");
  EXPECT_EQ(mime_type_for("fonts/inter.woff2"), "font/woff2");
}

class DeepLinkQueueTest : public ::testing::Test {
 protected:
  // Each inner vector is one call of the queue's callback, so tests can check how links are
  // grouped as well as which ones arrive. It is declared before queue_, so it is built first and
  // destroyed last, and the callback has a live vector for as long as the queue exists.
  std::vector<std::vector<std::string>> events_;
  DeepLinkQueue queue_{[this](const std::vector<std::string>& urls) { events_.push_back(urls); }};
};

TEST_F(DeepLinkQueueTest, HoldsLinksUntilThePageListens) {
  queue_.deliver({"vantiro://verify?token=abc"});
  queue_.deliver({"vantiro://teams-connected", "vantiro://webex-connected"});
  EXPECT_TRUE(events_.empty());
  // Three links arrived in two hand-overs, and the count is 2: it counts hand-overs, not links.
  EXPECT_EQ(queue_.held_count(), 2u);
  queue_.page_ready();
  // The held hand-overs come out in arrival order and are not merged into one event.
  const std::vector<std::vector<std::string>> expected = {
      {"vantiro://verify?token=abc"}, {"vantiro://teams-connected", "vantiro://webex-connected"}};
  EXPECT_EQ(events_, expected);
  EXPECT_EQ(queue_.held_count(), 0u);
  queue_.page_ready();
  EXPECT_EQ(events_.size(), 2u) << "a second ready delivers nothing again";
}

TEST_F(DeepLinkQueueTest, DeliversAtOnceWhileReadyAndHoldsAgainAfterAReload) {
  // Nothing is held yet, and the count of 1 after the next call shows that this ready made no
  // event of its own.
  queue_.page_ready();
  // The https entry is dropped while the others stay together in one event. The scheme matches in
  // either case, and the link keeps its original spelling.
  queue_.deliver(
      {"vantiro://verify?token=1", "https://not-a-deep-link", "VANTIRO://verify?token=2"});
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0],
            (std::vector<std::string>{"vantiro://verify?token=1", "VANTIRO://verify?token=2"}));
  queue_.deliver({"file:///etc/passwd"});
  EXPECT_EQ(events_.size(), 1u) << "a hand-over with no deep link makes no event";

  // Unloading puts the queue back to holding, so the next link waits for the new page's ready
  // instead of going to a page that is no longer listening.
  queue_.page_unloaded();
  queue_.deliver({"vantiro://webex-connected"});
  EXPECT_EQ(events_.size(), 1u);
  queue_.page_ready();
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[1], (std::vector<std::string>{"vantiro://webex-connected"}));
}

TEST(PageScriptTest, QuotesEverythingItPutsIntoThePage) {
  // The "window.__vantiro_emit &&" guard makes the script do nothing when the page has not defined
  // the function. The quote inside the link is escaped, so it cannot end the string early.
  EXPECT_EQ(
      event_script("deep-link", nlohmann::json::array({"vantiro://verify?token=a\"b</script>"})),
      R"(window.__vantiro_emit && window.__vantiro_emit("deep-link", ["vantiro://verify?token=a\"b</script>"]);)");
  EXPECT_EQ(set_hash_script("#settings"), R"(window.location.hash = "#settings";)");
  // Both placeholders are replaced, not just the first. The template has no quotes around them
  // because the inserted value brings its own, with inner quotes escaped, so "+alert(1)+" stays
  // text.
  EXPECT_EQ(
      bridge_client_script("const a = __VANTIRO_SERVICE_URL__; const b = __VANTIRO_SERVICE_URL__;",
                           "http://127.0.0.1:8787\"+alert(1)+\""),
      R"(const a = "http://127.0.0.1:8787\"+alert(1)+\""; const b = "http://127.0.0.1:8787\"+alert(1)+\"";)");
}

}  // namespace
}  // namespace vantiro::desktop

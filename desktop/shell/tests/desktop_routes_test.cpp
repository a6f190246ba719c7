// Dialogs, opener, clipboard and the ready event through the bridge, with fakes of the
// desktop facilities.
#include <gtest/gtest.h>

#include "bridge_harness.hpp"
#include "temp_dir.hpp"

namespace vantiro::desktop {
namespace {

using nlohmann::json;
using testing::Answer;
using testing::call;

// Stands in for the desktop's file dialogs: it keeps each request for inspection and replies with
// `answer`, where nullopt plays the user cancelling.
class FakeDialogs : public FileDialogs {
 public:
  void show(const DialogRequest& request,
            std::function<void(std::optional<std::string>)> done) override {
    requests.push_back(request);
    // The reply comes before `show` returns, so the bridge has to cope with being answered inside
    // its own call.
    done(answer);
  }
  std::vector<DialogRequest> requests;
  std::optional<std::string> answer;
};

class FakeOpener : public UrlOpener {
 public:
  Status open(const std::string& url) override {
    // Recorded even when `failure` is set, so `opened` lists the attempts, not the successes.
    opened.push_back(url);
    return failure.empty() ? Status{} : Status(make_error(failure));
  }
  std::vector<std::string> opened;
  std::string failure;
};

class FakeClipboard : public Clipboard {
 public:
  Status set_text(const std::string& value) override {
    text = value;
    return {};
  }
  Status set_png(const std::string& value) override {
    // `rfind` with position 0 is a prefix test. The refusal comes from the clipboard rather than
    // from the route, which is why the test below expects 422 for it.
    if (value.rfind("\x89PNG", 0) != 0)
      return make_error("Unrecognized image file format");
    png = value;
    return {};
  }
  std::string text, png;
};

// The bridge holds pointers to the fakes, the scope and the link queue, so it is declared last and
// destroyed first. `events_` likewise comes before the queue whose callback appends to it.
class DesktopRoutesTest : public ::testing::Test {
 protected:
  // For routes that take JSON arguments; `clipboard/png` takes raw bytes and goes through `call`
  // directly.
  Answer post(const std::string& route, const json& args) {
    return call(bridge_, queue_, route, args.dump());
  }

  testing::TempDir dir_;
  testing::MainQueue queue_;
  FileScope scope_{(dir_ / "home").string(), {}};
  FakeDialogs dialogs_;
  FakeOpener opener_;
  FakeClipboard clipboard_;
  std::vector<std::vector<std::string>> events_;
  DeepLinkQueue deep_links_{
      [this](const std::vector<std::string>& urls) { events_.push_back(urls); }};
  std::shared_ptr<ThreadPoolRunner> workers_ = std::make_shared<ThreadPoolRunner>(2);
  Bridge bridge_{BridgeTargets{.scope = &scope_,
                               .dialogs = &dialogs_,
                               .opener = &opener_,
                               .clipboard = &clipboard_,
                               .deep_links = &deep_links_},
                 queue_.dispatcher(), workers_};
};

TEST_F(DesktopRoutesTest, DialogsPassFiltersAndOpenTheChosenFileToThePage) {
  // The file lies outside the home folder on purpose: the scope starts with home alone, so the
  // later read can succeed only because the dialog's choice opened this path to the page.
  const std::string chosen = (dir_ / "elsewhere/meeting.mp4").string();
  testing::write_file(chosen, "video");
  dialogs_.answer = chosen;
  Answer opened =
      post("dialog/open", {{"title", "Choose a recording"},
                           {"filters", {{{"name", "Video"}, {"extensions", {"mp4", "mov"}}}}}});
  EXPECT_EQ(opened.json(), chosen);
  ASSERT_EQ(dialogs_.requests.size(), 1u);
  EXPECT_EQ(dialogs_.requests[0].kind, DialogRequest::Kind::kOpen);
  EXPECT_EQ(dialogs_.requests[0].title, "Choose a recording");
  ASSERT_EQ(dialogs_.requests[0].filters.size(), 1u);
  EXPECT_EQ(dialogs_.requests[0].filters[0].extensions, (std::vector<std::string>{"mp4", "mov"}));
  EXPECT_EQ(post("fs/read_text", {{"path", chosen}}).json(), "video")
      << "the chosen file is readable";

  // From here on the dialog is cancelled, which the page must see as a JSON null rather than as an
  // error.
  dialogs_.answer.reset();
  Answer cancelled =
      post("dialog/save", {{"default_name", "deck.pptx"}, {"filters", json::array()}});
  EXPECT_EQ(cancelled.body, "null");
  EXPECT_EQ(dialogs_.requests.back().kind, DialogRequest::Kind::kSave);
  EXPECT_EQ(dialogs_.requests.back().default_name, "deck.pptx");
}

TEST_F(DesktopRoutesTest, DialogsRefuseIllFormedRequests) {
  // In turn: a wildcard in place of an extension, an extension with shell characters, filters that
  // are no array, and a title that is no string.
  const json cases[] = {
      {{"filters", {{{"name", "Video"}, {"extensions", {"*"}}}}}},
      {{"filters", {{{"name", "Video"}, {"extensions", {"mp4;rm -rf"}}}}}},
      {{"filters", "mp4"}},
      {{"title", 3}},
  };
  for (const auto& args : cases)
    EXPECT_EQ(post("dialog/open", args).status, 400) << args.dump();
  // A suggested name may not lead to another folder, and the save dialog cannot do without one.
  EXPECT_EQ(post("dialog/save", {{"default_name", "../../.bashrc"}}).status, 400);
  EXPECT_EQ(post("dialog/save", json::object()).status, 400);
  // Each refusal has to come before the dialog is shown, or the fake would hold a request.
  EXPECT_TRUE(dialogs_.requests.empty());
}

TEST_F(DesktopRoutesTest, OpenerHandsOnOnlyAllowedUrls) {
  EXPECT_EQ(post("open_url", {{"url", "mailto:team@example.com"}}).status, 200);
  Answer refused = post("open_url", {{"url", "file:///etc/passwd"}});
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.json(), "URL scheme not allowed: file");
  // Checked before the failing call below, which the fake records as well. The `file:` URL is
  // missing because the route refused it without asking the opener.
  EXPECT_EQ(opener_.opened, (std::vector<std::string>{"mailto:team@example.com"}));
  opener_.failure = "Operation not supported";
  Answer failed = post("open_url", {{"url", "https://example.com"}});
  EXPECT_EQ(failed.status, 422);
  EXPECT_EQ(failed.json(), "Operation not supported");
}

TEST_F(DesktopRoutesTest, ClipboardTakesTextAndPng) {
  EXPECT_EQ(post("clipboard/text", {{"text", "Slide 3: Q3 revenue"}}).status, 200);
  EXPECT_EQ(clipboard_.text, "Slide 3: Q3 revenue");
  // The lengths are spelled out because the second literal begins with a NUL byte and would
  // otherwise give an empty string. The body is 10 bytes, and a route that treated it as a C
  // string or as text would damage it.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\xff", 2);
  EXPECT_EQ(call(bridge_, queue_, "clipboard/png", png).status, 200);
  EXPECT_EQ(clipboard_.png, png);
  Answer not_png = call(bridge_, queue_, "clipboard/png", "GIF89a");
  EXPECT_EQ(not_png.status, 422);
  EXPECT_EQ(not_png.json(), "Unrecognized image file format");
  // An empty body is refused by the route as a bad request (400), whereas "GIF89a" got as far as
  // the clipboard (422).
  EXPECT_EQ(call(bridge_, queue_, "clipboard/png", "").status, 400);
}

TEST_F(DesktopRoutesTest, ReadyEventReleasesHeldDeepLinks) {
  // Delivered before the page has announced itself, so the queue must hold the link and not call
  // the callback yet.
  deep_links_.deliver({"vantiro://verify?token=abc"});
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(post("events/ready", {{"event", "deep-link"}}).status, 200);
  EXPECT_EQ(events_, (std::vector<std::vector<std::string>>{{"vantiro://verify?token=abc"}}));
  // The event's name is required.
  EXPECT_EQ(post("events/ready", json::object()).status, 400);
}

}  // namespace
}  // namespace vantiro::desktop

// An upload from disk under a real WebKitGTK view, against a stand-in for the deck service:
// the service receives from the desktop's upload exactly the form it receives when the page
// posts it itself (fields, their order and values, the file's name, type and bytes, the
// key); the records reach the page while the service still works; and a page that drops
// the records ends the desktop's transfer, and so does quitting while the service still
// works. Needs a display (scripts/test-env.sh).
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>

#include "app/linux/gtk/app_scheme.hpp"
#include "app/linux/gtk/main_dispatch.hpp"
#include "app/linux/service_upload_curl.hpp"
#include "main_loop.hpp"
#include "platform/linux/gobject_ptr.hpp"
#include "shell/bridge.hpp"
#include "shell/tests/temp_dir.hpp"
#include "upload_sink.hpp"
#include "view_script.hpp"

namespace vantiro::desktop {
namespace {

using testing::ReceivedPart;
using testing::run_in_view;
using testing::ScriptResult;
using testing::spin_until;
using testing::UploadSink;

// The desktop's uploader, noting how each transfer ended.
class NotingUploader final : public ServiceUploader {
 public:
  Status upload(const UploadRequest& request, UploadEvents& events) override {
    Status done = real_.upload(request, events);
    std::lock_guard lock(mutex_);
    ended_.push_back(done ? "ok" : done.error());
    return done;
  }
  void cancel_all() { real_.cancel_all(); }
  std::vector<std::string> ended() {
    std::lock_guard lock(mutex_);
    return ended_;
  }

 private:
  CurlUploader real_;
  std::mutex mutex_;
  std::vector<std::string> ended_;
};

// The form of a generation as the page builds it: the file, then the fields in order.
constexpr const char* kFields =
    "[['style', 'professional'], ['theme', 'blue'], ['max_slides', '10'],"
    " ['illustrations', 'ai'], ['audience', 'general'], ['content_density', 'balanced'],"
    " ['speaker_notes', 'true'], ['montage', 'false'], ['data_visual', 'false'],"
    " ['participants', ' Sarah (Sales), Jos\\u00e9 '],"
    " ['slide_hints', 'Meeting title:  \"Q2\" review \\nAgenda: a\\r\\nb & c']]";

// Reads the records of an upload answer to their end; resolves with their kinds.
constexpr const char* kReadRecords =
    "const kinds = [];"
    "let pending = new Uint8Array(0);"
    "for (;;) {"
    "  const {done, value} = await window.uploadReader.read();"
    "  if (done) break;"
    "  const joined = new Uint8Array(pending.length + value.length);"
    "  joined.set(pending); joined.set(value, pending.length);"
    "  let at = 0;"
    "  while (joined.length - at >= 5) {"
    "    const length = new DataView(joined.buffer, at + 1, 4).getUint32(0);"
    "    if (joined.length - at - 5 < length) break;"
    "    kinds.push(String.fromCharCode(joined[at]));"
    "    at += 5 + length;"
    "  }"
    "  pending = joined.slice(at);"
    "  if (stopAt && kinds.includes(stopAt)) break;"
    "}"
    "return kinds.join('');";

class UploadInViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY"))
      GTEST_SKIP() << "needs a display (scripts/test-env.sh)";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    std::string data(300 * 1024 + 3, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
      data[i] = static_cast<char>((i * 13 + i / 256) & 0xFF);
    testing::write_file(dir_ / "home/Vantiro/recordings/rec.mp4", data);
    testing::write_file(dir_ / "home/Videos/talk.mov", data.substr(0, 1000));
  }

  void TearDown() override {
    if (window_)
      gtk_widget_destroy(window_);
    spin_until([] { return !g_main_context_pending(nullptr); }, std::chrono::seconds(5));
  }

  void open_view(UploadSink& sink) {
    bridge_ = std::make_unique<Bridge>(
        BridgeTargets{.scope = &scope_, .uploader = &uploader_, .service_url = sink.base_url()},
        main_dispatch(), std::make_shared<ThreadPoolRunner>(2));
    scheme_ = std::make_unique<AppScheme>(*bridge_);
    WebKitWebContext* context = webkit_web_context_new();
    context_.reset(context);
    scheme_->register_on(context);
    window_ = gtk_offscreen_window_new();
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    const gchar* allow[] = {"http://127.0.0.1/*", nullptr};
    webkit_web_view_set_cors_allowlist(view_, allow);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
    webkit_web_view_load_html(view_, "<!doctype html><title>upload</title>", "vantiro-app://main/");
    ASSERT_TRUE(spin_until([&] { return !webkit_web_view_is_loading(view_); }));
  }

  ScriptResult run(const std::string& script) { return run_in_view(view_, script); }

  // The page's own upload (XMLHttpRequest with FormData), the file read whole first.
  ScriptResult post_from_page(const std::string& url, const std::string& path,
                              const std::string& name, const std::string& type) {
    return run(
        "const read = await fetch('/__ipc/fs/read_bytes', {method: 'POST',"
        "  body: JSON.stringify({path: '" +
        path +
        "'})});"
        "const bytes = new Uint8Array(await read.arrayBuffer());"
        "const type = '" +
        type +
        "';"
        "const form = new FormData();"
        "form.append('file', type ? new Blob([bytes], {type}) : new Blob([bytes]), '" +
        name +
        "');"
        "for (const [k, v] of " +
        kFields +
        ") form.append(k, v);"
        "return await new Promise((ok, fail) => {"
        "  const xhr = new XMLHttpRequest();"
        "  xhr.open('POST', '" +
        url +
        "');"
        "  xhr.setRequestHeader('X-API-Key', 'key-\\u00e91');"
        "  xhr.onloadend = () => xhr.status ? ok(String(xhr.status)) : fail(new Error('no "
        "answer'));"
        "  xhr.send(form);"
        "});");
  }

  // The same form sent by the desktop; resolves once the records include `stop_at` (or end).
  ScriptResult post_from_disk(const std::string& url, const std::string& path,
                              const std::string& name, const std::string& type,
                              const std::string& stop_at = "") {
    return run(
        "const answer = await fetch('/__ipc/service/upload', {method: 'POST',"
        "  body: JSON.stringify({url: '" +
        url + "', path: '" + path + "', file_name: '" + name + "', file_type: '" + type +
        "', fields: " + kFields +
        ", api_key: 'key-\\u00e91'})});"
        "if (!answer.ok) throw new Error(answer.status + ' ' + await answer.text());"
        "window.uploadReader = answer.body.getReader();"
        "const stopAt = '" +
        stop_at + "';" + kReadRecords);
  }

  ScriptResult read_on(const std::string& stop_at = "") {
    return run(std::string("const stopAt = '") + stop_at + "';" + kReadRecords);
  }

  testing::TempDir dir_;
  FileScope scope_{(dir_ / "home").string(), {}};
  NotingUploader uploader_;
  std::unique_ptr<Bridge> bridge_;
  std::unique_ptr<AppScheme> scheme_;
  GObjectPtr<WebKitWebContext> context_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

TEST_F(UploadInViewTest, TheServiceReceivesTheSameFormFromTheDesktopAsFromThePage) {
  UploadSink sink;
  open_view(sink);
  struct Case {
    std::string path, name, type;
  };
  const std::vector<Case> cases{
      {"Vantiro/recordings/rec.mp4", "vantiro_rec_1767000000000.mp4", "video/mp4"},
      // A file without a type of its own.
      {"Videos/talk.mov", "talk.mov", ""},
  };
  std::size_t requests = 0;
  for (const auto& c : cases) {
    ScriptResult page = post_from_page(sink.url(), c.path, c.name, c.type);
    ASSERT_TRUE(page.error.empty()) << page.error;
    ScriptResult desktop = post_from_disk(sink.url(), c.path, c.name, c.type);
    ASSERT_TRUE(desktop.error.empty()) << desktop.error;
    EXPECT_TRUE(desktop.text.ends_with("hbe")) << desktop.text;
    requests += 2;

    auto received = sink.requests(requests);
    ASSERT_EQ(received.size(), requests);
    const auto& from_page = received[requests - 2];
    const auto& from_disk = received[requests - 1];
    ASSERT_TRUE(from_page.complete && from_disk.complete) << c.name;
    EXPECT_EQ(from_page.api_key, from_disk.api_key);
    EXPECT_EQ(from_disk.api_key,
              "key-\xC3\xA9"
              "1");
    ASSERT_EQ(from_page.parts.size(), 12u) << c.name;
    ASSERT_EQ(from_disk.parts.size(), from_page.parts.size()) << c.name;
    for (std::size_t i = 0; i < from_page.parts.size(); ++i) {
      const ReceivedPart& a = from_page.parts[i];
      const ReceivedPart& b = from_disk.parts[i];
      EXPECT_EQ(a.name, b.name) << c.name << " part " << i;
      EXPECT_EQ(a.filename, b.filename) << c.name << " part " << a.name;
      EXPECT_EQ(a.content_type, b.content_type) << c.name << " part " << a.name;
      EXPECT_EQ(a.value, b.value) << c.name << " part " << a.name;
      EXPECT_EQ(a.size, b.size) << c.name << " part " << a.name;
      EXPECT_EQ(a.checksum, b.checksum) << c.name << " part " << a.name;
    }
    EXPECT_EQ(from_disk.parts[0].filename, c.name);
    EXPECT_EQ(from_disk.parts[11].value, "Meeting title:  \"Q2\" review \r\nAgenda: a\r\nb & c");
  }
}

TEST_F(UploadInViewTest, RecordsReachThePageWhileTheServiceWorksAndDroppingThemEndsTheTransfer) {
  UploadSink sink(UploadSink::Hold::kAfterBody);
  open_view(sink);
  // The page hears that the whole file went out while the service still holds it.
  ScriptResult sent =
      post_from_disk(sink.url(), "Vantiro/recordings/rec.mp4", "rec.mp4", "video/mp4", "s");
  ASSERT_TRUE(sent.error.empty()) << sent.error;
  EXPECT_TRUE(sent.text.ends_with("s")) << sent.text;
  // "All sent" means handed to the socket: the service may still be reading the last of it.
  EXPECT_TRUE(spin_until([&] { return sink.holding(); }, std::chrono::seconds(10)));
  EXPECT_TRUE(uploader_.ended().empty());

  // The page gives up: the desktop's transfer ends without waiting for the service.
  ScriptResult dropped = run("await window.uploadReader.cancel(); return 'dropped';");
  ASSERT_TRUE(dropped.error.empty()) << dropped.error;
  EXPECT_TRUE(spin_until([&] { return !uploader_.ended().empty(); }, std::chrono::seconds(20)));
  EXPECT_EQ(uploader_.ended(), std::vector<std::string>{std::string(kUploadCancelled)});
  EXPECT_TRUE(sink.holding());
}

// Quitting while the service still works: the window goes once the main loop has stopped,
// so WebKit never closes the records' stream and the transfer would go on until the
// service answered. The program's end (the uploads told to stop, then the bridge with its
// pool) ends it as cancelled, without waiting for the service.
TEST_F(UploadInViewTest, QuittingWhileTheServiceWorksEndsTheTransfer) {
  UploadSink sink(UploadSink::Hold::kAfterBody);
  open_view(sink);
  ScriptResult sent =
      post_from_disk(sink.url(), "Vantiro/recordings/rec.mp4", "rec.mp4", "video/mp4", "s");
  ASSERT_TRUE(sent.error.empty()) << sent.error;
  ASSERT_TRUE(spin_until([&] { return sink.holding(); }, std::chrono::seconds(10)));

  gtk_widget_destroy(window_);
  window_ = nullptr;
  view_ = nullptr;
  uploader_.cancel_all();
  scheme_.reset();
  bridge_.reset();
  // The pool is joined: the transfer has ended, cancelled, and the service still holds it.
  EXPECT_EQ(uploader_.ended(), std::vector<std::string>{std::string(kUploadCancelled)});
  EXPECT_TRUE(sink.holding());
}
}  // namespace
}  // namespace vantiro::desktop

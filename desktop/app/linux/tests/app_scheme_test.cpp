// The app scheme under a real WebKitGTK view: the page's bridge calls carry large bodies,
// and every body stream that WebKit hands over is released once it has been read (the
// detection loop alone calls every 5 s, and decks and pictures go the same way). And the
// program's end: what the scheme leaves waiting keeps neither the bridge's pool nor the
// scheme itself. Needs a display (scripts/test-env.sh).
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/linux/gtk/app_scheme.hpp"
#include "app/linux/gtk/main_dispatch.hpp"
#include "main_loop.hpp"
#include "platform/linux/gobject_ptr.hpp"
#include "shell/bridge.hpp"
#include "shell/tests/temp_dir.hpp"
#include "view_script.hpp"

namespace vantiro::desktop {
namespace {

using testing::run_in_view;
using testing::ScriptResult;
using testing::spin_until;

constexpr int kBodySize = 1 << 20;
constexpr int kBodies = 12;

// Counts the finalised instances of one GObject type, from the moment it is installed:
// the class's finalize is wrapped (every last unref goes through it).
class FinalizeCounter {
 public:
  explicit FinalizeCounter(GType type)
      : klass_(G_OBJECT_CLASS(g_type_class_ref(type))), original_(klass_->finalize) {
    original_finalize = original_;
    klass_->finalize = &FinalizeCounter::counting_finalize;
  }
  ~FinalizeCounter() {
    klass_->finalize = original_;
    g_type_class_unref(klass_);
  }
  FinalizeCounter(const FinalizeCounter&) = delete;
  FinalizeCounter& operator=(const FinalizeCounter&) = delete;

  int finalized() const { return finalized_count; }

 private:
  static void counting_finalize(GObject* object) {
    ++finalized_count;
    original_finalize(object);
  }

  static inline std::atomic<int> finalized_count{0};
  static inline void (*original_finalize)(GObject*) = nullptr;
  GObjectClass* klass_;
  void (*original_)(GObject*);
};

// Holds back the first read of one GInputStream type from the moment it is installed (the
// class's read_async is wrapped): the read stays in flight, started by its caller but not
// by the stream, until release() hands it to the stream as it was asked.
class ReadHolder {
 public:
  explicit ReadHolder(GType type)
      : klass_(G_INPUT_STREAM_CLASS(g_type_class_ref(type))), original_(klass_->read_async) {
    current = this;
    klass_->read_async = &ReadHolder::holding_read_async;
  }
  ~ReadHolder() {
    klass_->read_async = original_;
    g_type_class_unref(klass_);
    current = nullptr;
  }
  ReadHolder(const ReadHolder&) = delete;
  ReadHolder& operator=(const ReadHolder&) = delete;

  bool holding() const { return held_.has_value() && !released_; }

  // Starts the held read; its caller hears of it from the main loop as ever. The holder's
  // own references go once the read has its own.
  void release() {
    released_ = true;
    const HeldRead read = std::exchange(*held_, {});
    original_(read.stream.get(), read.buffer, read.count, read.priority, read.cancellable.get(),
              read.callback, read.user_data);
  }

 private:
  struct HeldRead {
    GObjectPtr<GInputStream> stream;
    void* buffer = nullptr;
    gsize count = 0;
    int priority = 0;
    GObjectPtr<GCancellable> cancellable;
    GAsyncReadyCallback callback = nullptr;
    gpointer user_data = nullptr;
  };

  static void holding_read_async(GInputStream* stream, void* buffer, gsize count, int priority,
                                 GCancellable* cancellable, GAsyncReadyCallback callback,
                                 gpointer user_data) {
    ReadHolder& self = *current;
    if (self.held_)
      return self.original_(stream, buffer, count, priority, cancellable, callback, user_data);
    self.held_ = HeldRead{ref_object(stream),      buffer,   count,    priority,
                          ref_object(cancellable), callback, user_data};
  }

  static inline ReadHolder* current = nullptr;
  GInputStreamClass* klass_;
  decltype(GInputStreamClass::read_async) original_;
  std::optional<HeldRead> held_;
  bool released_ = false;
};

// A blank page of the app scheme in an offscreen WebKit view, served by `bridge`; scripts
// run in it one at a time. Closing it lets the view's last events settle.
class PageInView {
 public:
  PageInView(Bridge& bridge, const char* title) : scheme_(bridge) {
    WebKitWebContext* context = webkit_web_context_get_default();
    scheme_.register_on(context);
    window_ = gtk_offscreen_window_new();
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
    const std::string html = std::string("<!doctype html><title>") + title + "</title>";
    webkit_web_view_load_html(view_, html.c_str(), "vantiro-app://main/");
    loaded_ = spin_until([&] { return !webkit_web_view_is_loading(view_); });
  }
  ~PageInView() {
    gtk_widget_destroy(window_);
    spin_until([] { return !g_main_context_pending(nullptr); }, std::chrono::seconds(5));
  }
  PageInView(const PageInView&) = delete;
  PageInView& operator=(const PageInView&) = delete;

  bool loaded() const { return loaded_; }

  // Runs the body of an async function in the page and waits for its result.
  ScriptResult run(const std::string& script) { return run_in_view(view_, script); }

 private:
  AppScheme scheme_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool loaded_ = false;
};

TEST(AppSchemeInAView, RequestBodyStreamsAreReleasedOnceRead) {
  if (!std::getenv("DISPLAY"))
    GTEST_SKIP() << "needs a display (scripts/test-env.sh)";
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));

  int bodies_seen = 0;
  std::vector<CommandDef> defs{
      {"take_body", {{"text", ArgType::kString}}, Execution::kSync, [&](const Args& args) -> Reply {
         ++bodies_seen;
         return Json(args.string("text").size());
       }}};
  CommandTable table(std::move(defs), std::make_shared<ThreadPoolRunner>(1));
  Bridge bridge(BridgeTargets{.commands = &table}, main_dispatch(),
                std::make_shared<ThreadPoolRunner>(1));
  PageInView page(bridge, "bodies");
  ASSERT_TRUE(page.loaded());

  // Posts one body of `size` bytes through the bridge; answers the bytes the command took.
  const auto post_body = [&](int size) {
    const std::string script =
        "const text = 'b'.repeat(" + std::to_string(size) +
        ");"
        "const answer = await fetch('/__ipc/invoke/take_body',"
        "                           {method: 'POST', body: JSON.stringify({text})});"
        "if (!answer.ok) throw new Error(answer.status + ' ' + await answer.text());"
        "return await answer.json();";
    return page.run(script);
  };

  // The first call brings WebKit's body stream type into being.
  ScriptResult first = post_body(16);
  ASSERT_TRUE(first.finished && first.error.empty()) << first.error;
  const GType stream_type = g_type_from_name("WebKitFormDataInputStream");
  ASSERT_NE(stream_type, G_TYPE_INVALID) << "no request body stream was made";
  FinalizeCounter streams(stream_type);

  for (int i = 0; i < kBodies; ++i) {
    ScriptResult result = post_body(kBodySize);
    ASSERT_TRUE(result.finished && result.error.empty()) << result.error;
    EXPECT_EQ(result.number, kBodySize);
  }
  EXPECT_EQ(bodies_seen, kBodies + 1);

  // Each stream read to its end is released before its answer goes out; the short wait
  // only lets pending events settle.
  spin_until([&] { return streams.finalized() >= kBodies; }, std::chrono::seconds(5));
  EXPECT_GE(streams.finalized(), kBodies);
}

// A file answer is produced on a worker and read by WebKit as it comes: the page gets every
// byte under the announced length.
TEST(AppSchemeInAView, FileAnswersStreamFromAWorker) {
  if (!std::getenv("DISPLAY"))
    GTEST_SKIP() << "needs a display (scripts/test-env.sh)";
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));

  testing::TempDir dir;
  std::string data(8 * 1024 * 1024 + 5, '\0');
  double checksum = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<char>((i * 31 + i / 4096) & 0xFF);
    checksum += static_cast<unsigned char>(data[i]) * static_cast<double>(i % 7 + 1);
  }
  testing::write_file(dir / "home/big.bin", data);
  FileScope scope((dir / "home").string(), {});
  Bridge bridge(BridgeTargets{.scope = &scope}, main_dispatch(),
                std::make_shared<ThreadPoolRunner>(2));
  PageInView page(bridge, "files");
  ASSERT_TRUE(page.loaded());

  ScriptResult read = page.run(
      "const answer = await fetch('/__ipc/fs/read_bytes',"
      "                           {method: 'POST', body: JSON.stringify({path: 'big.bin'})});"
      "if (!answer.ok) throw new Error(answer.status + ' ' + await answer.text());"
      "if (answer.headers.get('Content-Length') !== '" +
      std::to_string(data.size()) +
      "') throw new Error('length ' + answer.headers.get('Content-Length'));"
      "const bytes = new Uint8Array(await answer.arrayBuffer());"
      "if (bytes.length !== " +
      std::to_string(data.size()) +
      ") throw new Error('got ' + bytes.length);"
      "let sum = 0; for (let i = 0; i < bytes.length; i++) sum += bytes[i] * (i % 7 + 1);"
      "return sum;");
  ASSERT_TRUE(read.finished && read.error.empty()) << read.error;
  EXPECT_EQ(read.number, checksum);

  // A range of the file reaches the page with the whole file's size and version, which
  // the page's reader checks on every piece it asks for.
  const std::size_t offset = 4 * 1024 * 1024 - 3;
  const std::size_t length = 70'000;
  double slice_checksum = 0;
  for (std::size_t i = 0; i < length; ++i)
    slice_checksum += static_cast<unsigned char>(data[offset + i]) * static_cast<double>(i % 7 + 1);
  ScriptResult ranged = page.run(
      "const answer = await fetch('/__ipc/fs/read_bytes', {method: 'POST',"
      "    body: JSON.stringify({path: 'big.bin', offset: " +
      std::to_string(offset) + ", length: " + std::to_string(length) +
      "})});"
      "if (!answer.ok) throw new Error(answer.status + ' ' + await answer.text());"
      "const size = answer.headers.get('X-File-Size');"
      "if (size !== '" +
      std::to_string(data.size()) +
      "') throw new Error('X-File-Size ' + size);"
      "const version = answer.headers.get('X-File-Version');"
      "if (!version) throw new Error('no X-File-Version');"
      "const bytes = new Uint8Array(await answer.arrayBuffer());"
      "if (bytes.length !== " +
      std::to_string(length) +
      ") throw new Error('got ' + bytes.length);"
      "let sum = 0; for (let i = 0; i < bytes.length; i++) sum += bytes[i] * (i % 7 + 1);"
      "return sum;");
  ASSERT_TRUE(ranged.finished && ranged.error.empty()) << ranged.error;
  EXPECT_EQ(ranged.number, slice_checksum);

  // A refusal found on the worker keeps its status and text.
  ScriptResult missing = page.run(
      "const answer = await fetch('/__ipc/fs/read_bytes',"
      "                           {method: 'POST', body: JSON.stringify({path: 'none.bin'})});"
      "if (answer.status !== 422) throw new Error('status ' + answer.status);"
      "if (await answer.json() !== 'No such file or directory') throw new Error('text');"
      "return 1;");
  EXPECT_TRUE(missing.finished && missing.error.empty()) << missing.error;
}

// A large body written to a file goes from WebKit to the disk as it arrives, more of it
// than the pipe between them holds, and reaches the file whole and in order.
TEST(AppSchemeInAView, FileWritesArriveWholeThroughTheView) {
  if (!std::getenv("DISPLAY"))
    GTEST_SKIP() << "needs a display (scripts/test-env.sh)";
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));

  testing::TempDir dir;
  testing::write_file(dir / "home/Vantiro/rec.mp4", "old");
  FileScope scope((dir / "home").string(), {});
  Bridge bridge(BridgeTargets{.scope = &scope}, main_dispatch(),
                std::make_shared<ThreadPoolRunner>(2));
  PageInView page(bridge, "writes");
  ASSERT_TRUE(page.loaded());

  constexpr std::size_t kSize = 24 * 1024 * 1024 + 7;
  const std::string script =
      "const bytes = new Uint8Array(" + std::to_string(kSize) +
      ");"
      "for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 31 + (i >> 12)) & 255;"
      "const answer = await fetch('/__ipc/fs/write_bytes?path=' +"
      "                           encodeURIComponent('Vantiro/rec.mp4'),"
      "                           {method: 'POST', body: bytes});"
      "if (answer.status !== 200) throw new Error(answer.status + ' ' + await answer.text());"
      "if (await answer.text() !== 'null') throw new Error('answer');"
      "return 1;";
  ScriptResult result = page.run(script);
  ASSERT_TRUE(result.finished && result.error.empty()) << result.error;

  const std::string written = testing::TempDir::read(dir / "home/Vantiro/rec.mp4");
  ASSERT_EQ(written.size(), kSize);
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < kSize; ++i) {
    if (static_cast<unsigned char>(written[i]) != ((i * 31 + (i >> 12)) & 255))
      ++wrong;
  }
  EXPECT_EQ(wrong, 0u);
}

// The program quits while the scheme reads a request body: the window and the scheme go,
// then the bridge. The pool must go with the bridge (the facilities its tasks use go right
// after it), and the read that finishes later must not reach the freed scheme or bridge.
TEST(AppSchemeInAView, AQuitDuringABodyReadLeavesNoPoolAndNoSchemeBehind) {
  if (!std::getenv("DISPLAY"))
    GTEST_SKIP() << "needs a display (scripts/test-env.sh)";
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));

  int bodies_seen = 0;
  std::vector<CommandDef> defs{
      {"take_body", {{"text", ArgType::kString}}, Execution::kSync, [&](const Args& args) -> Reply {
         ++bodies_seen;
         return Json(args.string("text").size());
       }}};
  CommandTable table(std::move(defs), std::make_shared<ThreadPoolRunner>(1));
  auto pool = std::make_shared<ThreadPoolRunner>(2);
  const std::weak_ptr<ThreadPoolRunner> pool_left = pool;
  auto bridge =
      std::make_unique<Bridge>(BridgeTargets{.commands = &table}, main_dispatch(), std::move(pool));
  auto page = std::make_unique<PageInView>(*bridge, "quit");
  ASSERT_TRUE(page->loaded());

  // The first call brings WebKit's body stream type into being.
  ScriptResult first = page->run(
      "const answer = await fetch('/__ipc/invoke/take_body',"
      "                           {method: 'POST', body: JSON.stringify({text: 'a'})});"
      "return await answer.json();");
  ASSERT_TRUE(first.finished && first.error.empty()) << first.error;
  ASSERT_EQ(bodies_seen, 1);
  const GType stream_type = g_type_from_name("WebKitFormDataInputStream");
  ASSERT_NE(stream_type, G_TYPE_INVALID) << "no request body stream was made";
  FinalizeCounter streams(stream_type);
  ReadHolder reads(stream_type);

  ScriptResult sent = page->run(
      "window.answer = fetch('/__ipc/invoke/take_body',"
      "    {method: 'POST', body: JSON.stringify({text: 'q'.repeat(1 << 20)})}).catch(e => e);"
      "return 1;");
  ASSERT_TRUE(sent.finished && sent.error.empty()) << sent.error;
  ASSERT_TRUE(spin_until([&] { return reads.holding(); }, std::chrono::seconds(10)))
      << "the scheme did not start reading the body";

  page.reset();
  bridge.reset();
  EXPECT_TRUE(pool_left.expired()) << "the bridge's pool outlived the bridge";

  reads.release();
  EXPECT_TRUE(spin_until([&] { return streams.finalized() >= 1; }, std::chrono::seconds(10)))
      << "the body stream was not released after its read";
  EXPECT_EQ(bodies_seen, 1) << "a body read after the end reached the bridge";
}

// A dialog the page opened is still up when the program quits: its answer waits in the
// dialog, and must not keep the pool past the bridge. Answered afterwards, it goes nowhere.
TEST(AppSchemeInAView, AnAnswerLeftWaitingAtTheEndDoesNotKeepThePool) {
  if (!std::getenv("DISPLAY"))
    GTEST_SKIP() << "needs a display (scripts/test-env.sh)";
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));

  class OpenDialogs final : public FileDialogs {
   public:
    void show(const DialogRequest&, std::function<void(std::optional<std::string>)> done) override {
      waiting.push_back(std::move(done));
    }
    std::vector<std::function<void(std::optional<std::string>)>> waiting;
  };
  testing::TempDir dir;
  FileScope scope(dir.path().string(), {});
  OpenDialogs dialogs;
  auto pool = std::make_shared<ThreadPoolRunner>(2);
  const std::weak_ptr<ThreadPoolRunner> pool_left = pool;
  auto bridge = std::make_unique<Bridge>(BridgeTargets{.scope = &scope, .dialogs = &dialogs},
                                         main_dispatch(), std::move(pool));
  auto page = std::make_unique<PageInView>(*bridge, "dialog");
  ASSERT_TRUE(page->loaded());

  ScriptResult opened = page->run(
      "window.chosen = fetch('/__ipc/dialog/open', {method: 'POST', body: '{}'}).catch(e => e);"
      "return 1;");
  ASSERT_TRUE(opened.finished && opened.error.empty()) << opened.error;
  ASSERT_TRUE(spin_until([&] { return !dialogs.waiting.empty(); }, std::chrono::seconds(10)))
      << "the dialog was not asked for";

  page.reset();
  bridge.reset();
  EXPECT_TRUE(pool_left.expired()) << "the waiting answer kept the bridge's pool";

  dialogs.waiting.front()(std::nullopt);
  dialogs.waiting.clear();
}

}  // namespace
}  // namespace vantiro::desktop

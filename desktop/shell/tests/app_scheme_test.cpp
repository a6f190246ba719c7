// The app scheme under a real WebKitGTK view: the page's bridge calls carry large bodies,
// and every body stream that WebKit hands over is released once it has been read (the
// detection loop alone calls every 5 s, and decks and pictures go the same way).
// Needs a display (scripts/test-env.sh).
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "main_loop.hpp"
#include "platform/linux/gtk/app_scheme.hpp"
#include "platform/linux/gtk/gobject_ptr.hpp"
#include "platform/linux/gtk/main_dispatch.hpp"
#include "shell/bridge.hpp"
#include "temp_dir.hpp"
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
  Bridge bridge(BridgeServices{.commands = &table}, main_dispatch(),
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
  Bridge bridge(BridgeServices{.scope = &scope}, main_dispatch(),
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
  Bridge bridge(BridgeServices{.scope = &scope}, main_dispatch(),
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

}  // namespace
}  // namespace vantiro::desktop

// The app scheme under a real WebKitGTK view: the page's bridge calls carry large bodies,
// and every body stream that WebKit hands over is released once it has been read (the
// detection loop alone calls every 5 s, and decks and pictures go the same way).
// Needs a display (scripts/test-env.sh) and GOBJECT_DEBUG=instance-count, set by CTest.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "platform/linux/gtk/app_scheme.hpp"
#include "platform/linux/gtk/gobject_ptr.hpp"
#include "platform/linux/gtk/main_dispatch.hpp"
#include "shell/bridge.hpp"

namespace vantiro::desktop {
namespace {

constexpr int kBodySize = 8 << 20;
constexpr int kBodies = 16;

// GObject counts live instances per type only when told so at process start.
bool instance_counting_on() {
  GInputStream* probe = g_memory_input_stream_new();
  const bool counted = g_type_get_instance_count(G_TYPE_MEMORY_INPUT_STREAM) > 0;
  g_object_unref(probe);
  return counted;
}

// Runs the main loop until `done` holds; false when it still does not after `bound`.
bool spin_until(const std::function<bool()>& done,
                std::chrono::seconds bound = std::chrono::seconds(60)) {
  const auto give_up = std::chrono::steady_clock::now() + bound;
  // A tick, so that an idle loop still comes back to look at `done`.
  const guint tick = g_timeout_add(
      20, [](gpointer) { return G_SOURCE_CONTINUE; }, nullptr);
  bool held = done();
  while (!held && std::chrono::steady_clock::now() < give_up) {
    g_main_context_iteration(nullptr, TRUE);
    held = done();
  }
  g_source_remove(tick);
  return held;
}

struct ScriptResult {
  bool finished = false;
  std::string error;
  double number = 0;
};

void on_script_done(GObject* view, GAsyncResult* result, gpointer data) {
  auto* out = static_cast<ScriptResult*>(data);
  GErrorSlot error;
  GObjectPtr<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(
      WEBKIT_WEB_VIEW(view), result, error.out()));
  if (!value) {
    out->error = error.message();
  } else {
    out->number = jsc_value_to_double(value.get());
  }
  out->finished = true;
}

TEST(AppSchemeInAView, RequestBodyStreamsAreReleasedOnceRead) {
  if (!std::getenv("DISPLAY"))
    GTEST_SKIP() << "needs a display (scripts/test-env.sh)";
  ASSERT_TRUE(instance_counting_on()) << "run with GOBJECT_DEBUG=instance-count";
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));

  int bodies_seen = 0;
  std::vector<CommandDef> defs{
      {"take_body", {{"text", ArgType::kString}}, Execution::kSync, [&](const Args& args) -> Reply {
         ++bodies_seen;
         return Json(args.string("text").size());
       }}};
  CommandTable table(std::move(defs), std::make_shared<ThreadPoolRunner>(1));
  Bridge bridge(BridgeServices{.commands = &table}, main_dispatch());
  AppScheme scheme(bridge);
  WebKitWebContext* context = webkit_web_context_get_default();
  scheme.register_on(context);

  GtkWidget* window = gtk_offscreen_window_new();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  webkit_web_view_load_html(view, "<!doctype html><title>bodies</title>", "vantiro-app://main/");
  ASSERT_TRUE(spin_until([&] { return !webkit_web_view_is_loading(view); }));

  const char* script = R"(
    const text = "b".repeat(size);
    let total = 0;
    for (let i = 0; i < count; ++i) {
      const answer = await fetch("/__ipc/invoke/take_body",
                                 {method: "POST", body: JSON.stringify({text})});
      if (!answer.ok) throw new Error(answer.status + " " + await answer.text());
      total += await answer.json();
    }
    return total;)";
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "size", "i", kBodySize);
  g_variant_dict_insert(&arguments, "count", "i", kBodies);
  ScriptResult result;
  webkit_web_view_call_async_javascript_function(view, script, -1, g_variant_dict_end(&arguments),
                                                 nullptr, nullptr, nullptr, &on_script_done,
                                                 &result);
  ASSERT_TRUE(spin_until([&] { return result.finished; }));
  ASSERT_TRUE(result.error.empty()) << result.error;
  EXPECT_EQ(result.number, static_cast<double>(kBodySize) * kBodies);
  EXPECT_EQ(bodies_seen, kBodies);

  // The streams are WebKit's own type; each one read to its end must be gone. (They are
  // released before the answer goes out; the short wait only lets pending events settle.)
  const GType stream_type = g_type_from_name("WebKitFormDataInputStream");
  ASSERT_NE(stream_type, G_TYPE_INVALID) << "no request body stream was ever made";
  spin_until([&] { return g_type_get_instance_count(stream_type) == 0; }, std::chrono::seconds(5));
  EXPECT_EQ(g_type_get_instance_count(stream_type), 0);

  gtk_widget_destroy(window);
  spin_until([] { return !g_main_context_pending(nullptr); }, std::chrono::seconds(5));
}

}  // namespace
}  // namespace vantiro::desktop

#pragma once
// Running a script in a real WebKit view from a test and waiting for its result.
#include <webkit2/webkit2.h>

#include <string>

#include "main_loop.hpp"
#include "platform/linux/gobject_ptr.hpp"

namespace vantiro::desktop::testing {

struct ScriptResult {
  bool finished = false;
  std::string error;  // the script threw (or could not run)
  std::string text;   // its value as a string
  double number = 0;  // its value as a number (NaN where it is none)
};

inline void on_script_done(GObject* view, GAsyncResult* result, gpointer data) {
  auto* out = static_cast<ScriptResult*>(data);
  GErrorSlot error;
  GObjectPtr<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(
      WEBKIT_WEB_VIEW(view), result, error.out()));
  if (!value) {
    out->error = error.message();
  } else {
    GCharPtr text(jsc_value_to_string(value.get()));
    out->text = text ? text.get() : "";
    out->number = jsc_value_to_double(value.get());
  }
  out->finished = true;
}

// Runs `script` as the body of an async function in `view` and waits for its result.
inline ScriptResult run_in_view(WebKitWebView* view, const std::string& script) {
  ScriptResult result;
  webkit_web_view_call_async_javascript_function(view, script.c_str(), -1, nullptr, nullptr,
                                                 nullptr, nullptr, &on_script_done, &result);
  spin_until([&] { return result.finished; });
  return result;
}

}  // namespace vantiro::desktop::testing

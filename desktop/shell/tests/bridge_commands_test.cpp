// Commands through the bridge: values and errors both ways, sync and async, and every
// call answered exactly once on the main thread.
#include <gtest/gtest.h>

#include "bridge_harness.hpp"
#include "shell/route_args.hpp"

namespace vantiro::desktop {
namespace {

using testing::Answer;
using testing::call;
using testing::MainQueue;

// The five commands cover both execution kinds with a value and with an error, so a test picks its
// path through the bridge by route name alone. Only the two commands that take "text" can be
// refused for their arguments.
std::vector<CommandDef> fake_commands() {
  std::vector<CommandDef> defs;
  defs.push_back(
      {"echo", {{"text", ArgType::kString}}, Execution::kSync, [](const Args& args) -> Reply {
         // `length` counts bytes, not characters: "é" adds 2 to it.
         return Json{{"text", args.string("text")}, {"length", args.string("text").size()}};
       }});
  // A null value is still a success: it must come out as the JSON text `null` with status 200, not
  // as an error or an empty body.
  defs.push_back(
      {"nothing", {}, Execution::kSync, [](const Args&) -> Reply { return Json(nullptr); }});
  defs.push_back({"fail", {}, Execution::kSync, [](const Args&) -> Reply {
                    return make_error("disk on fire");
                  }});
  defs.push_back({"worker_echo",
                  {{"text", ArgType::kString}},
                  Execution::kAsync,
                  [](const Args& args) -> Reply { return Json(args.string("text")); }});
  defs.push_back({"worker_fail", {}, Execution::kAsync, [](const Args&) -> Reply {
                    return make_error("recorder start timeout");
                  }});
  return defs;
}

// Member order matters: the table and the bridge are built from `queue_` and `runner_`, so they
// are declared after them and destroyed before them.
class BridgeCommandsTest : public ::testing::Test {
 protected:
  MainQueue queue_;
  std::shared_ptr<ThreadPoolRunner> runner_ = std::make_shared<ThreadPoolRunner>(2);
  CommandTable table_{fake_commands(), runner_};
  Bridge bridge_{BridgeTargets{.commands = &table_}, queue_.dispatcher(), runner_};
};

TEST_F(BridgeCommandsTest, CarriesJsonBothWays) {
  // Quotes, a backslash and a newline need escaping in JSON, and the accented letter and the check
  // mark are multi-byte UTF-8. The string has 24 characters in 27 bytes, so the expected `length`
  // is 27.
  const std::string text = "h\xc3\xa9llo \"quoted\" \\ \xe2\x9c\x93 \n end";
  // `unused` is not declared by the command; an extra argument is tolerated and does not show in
  // the answer.
  const nlohmann::json args = {{"text", text}, {"unused", {1, 2, 3}}};
  Answer answer = call(bridge_, queue_, "invoke/echo", args.dump());
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.content_type, "application/json");
  EXPECT_EQ(answer.json(), (nlohmann::json{{"text", text}, {"length", text.size()}}));
}

TEST_F(BridgeCommandsTest, EmptyBodyMeansNoArguments) {
  Answer answer = call(bridge_, queue_, "invoke/nothing", "");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "null");
}

TEST_F(BridgeCommandsTest, AsyncCommandsAnswerOnTheMainThread) {
  Answer ok = call(bridge_, queue_, "invoke/worker_echo", R"({"text":"/home/me/rec.mp4"})");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.json(), "/home/me/rec.mp4");
  // `run_until` runs tasks on the thread that calls it, so the ids match only if the worker's
  // result came back through the dispatcher.
  EXPECT_EQ(ok.thread, std::this_thread::get_id());

  Answer failed = call(bridge_, queue_, "invoke/worker_fail");
  EXPECT_EQ(failed.status, 422);
  EXPECT_EQ(failed.json(), "recorder start timeout");
  EXPECT_EQ(failed.thread, std::this_thread::get_id());
}

struct Refusal {
  const char* route;
  const char* body;
  int status;
  const char* error;  // the whole text, or a part of it when `exact` is false
  bool exact;
};

TEST_F(BridgeCommandsTest, AnswersEveryRefusalWithStatusAndText) {
  // The statuses separate the stages: 404 when no route or command has that exact name (case
  // counts), 400 when the body or an argument is unusable, 422 when the command itself ran and
  // reported an error. The `worker_echo` row shows that null is no string and that async commands
  // get the same argument check.
  const Refusal cases[] = {
      {"invoke/missing", "{}", 404, "command not found: missing", true},
      {"invoke/Echo", R"({"text":"x"})", 404, "command not found: Echo", true},
      {"invoke/echo", "{}", 400, "text", false},
      {"invoke/echo", R"({"text":42})", 400, "text", false},
      {"invoke/worker_echo", R"({"text":null})", 400, "text", false},
      {"invoke/echo", "{not json", 400, "the request body is not valid JSON", true},
      {"invoke/echo", R"(["text"])", 400, "the request body must be a JSON object", true},
      {"invoke/fail", "{}", 422, "disk on fire", true},
      {"fs/format_disk", "{}", 404, "unknown bridge route: fs/format_disk", true},
      {"", "", 404, "unknown bridge route: ", true},
  };
  for (const auto& item : cases) {
    Answer answer = call(bridge_, queue_, item.route, item.body);
    EXPECT_EQ(answer.status, item.status) << item.route << " " << item.body;
    EXPECT_EQ(answer.content_type, "application/json");
    // This must be an ASSERT, because `get<std::string>` throws on any other JSON type.
    ASSERT_TRUE(answer.json().is_string()) << answer.body;
    const std::string error = answer.json().get<std::string>();
    if (item.exact) {
      EXPECT_EQ(error, item.error);
    } else {
      EXPECT_NE(error.find(item.error), std::string::npos) << error;
    }
  }
  // A refused call must be taken off the bridge's books too; an entry left behind by any row shows
  // here.
  EXPECT_EQ(bridge_.pending_calls(), 0u);
}

TEST_F(BridgeCommandsTest, ManyAsyncCallsEachGetTheirOwnAnswer) {
  // Filled only by callbacks that `run_until` runs on this thread, so the map needs no lock.
  std::map<int, std::string> answers;
  constexpr int kCalls = 20;
  for (int i = 0; i < kCalls; ++i) {
    const std::string body = nlohmann::json{{"text", std::to_string(i)}}.dump();
    // `i` is captured by value because the callback runs after its loop round has ended; `answers`
    // outlives the wait below.
    bridge_.handle({"invoke/worker_echo", {}, body}, [&answers, i](IpcResponse response) {
      answers[i] = std::get<std::string>(response.body);
    });
  }
  // With two workers the answers may come in any order. Keys are call numbers, so the map reaches
  // 20 entries only when each call has been answered, not when one was answered twice.
  queue_.run_until([&] { return answers.size() == kCalls; });
  for (int i = 0; i < kCalls; ++i)
    EXPECT_EQ(answers[i], "\"" + std::to_string(i) + "\"");
  EXPECT_EQ(bridge_.pending_calls(), 0u);
}

// `levels` arrays nested in one another, as a JSON text.
std::string nested_arrays(std::size_t levels) {
  // The brackets balance (3 gives `[[[]]]`), so the text is valid JSON and depth is the only
  // ground for refusing it.
  return std::string(levels, '[') + std::string(levels, ']');
}

TEST_F(BridgeCommandsTest, RefusesBodiesNestedDeeperThanAnyArgumentNeeds) {
  // The body object is one level, so the arrays beside "text" may take the rest.
  const std::size_t arrays_allowed = route_args::kMaxBodyNesting - 1;
  struct Case {
    std::string name;
    std::string body;
    int status;
  };
  // With a limit of 4, the object and three arrays would pass and a fourth array would be refused.
  // Brackets inside a string are plain text and must not count, even after an escaped quote, which
  // does not end the string.
  const std::vector<Case> cases = {
      {"at the limit", R"({"text":"x","deep":)" + nested_arrays(arrays_allowed) + "}", 200},
      {"one level more", R"({"text":"x","deep":)" + nested_arrays(arrays_allowed + 1) + "}", 400},
      // Deep enough to overflow the stack when the parser copies it on the second key.
      {"deeper than a stack", R"({"deep":)" + nested_arrays(100000) + R"(,"text":"x"})", 400},
      {"brackets inside a string", R"({"text":")" + nested_arrays(1000) + R"("})", 200},
      {"an escaped quote keeps the string open",
       R"({"text":"\"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["})", 200},
  };
  for (const auto& item : cases) {
    Answer answer = call(bridge_, queue_, "invoke/echo", item.body);
    EXPECT_EQ(answer.status, item.status) << item.name;
    if (item.status == 400) {
      EXPECT_EQ(answer.json(), "the request body is nested too deeply") << item.name;
    }
  }
  EXPECT_EQ(bridge_.pending_calls(), 0u);
}

}  // namespace
}  // namespace vantiro::desktop

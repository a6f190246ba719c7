/*
 * Checks how commands are declared, refused and run. The first tests use the backend's real table;
 * later ones build small tables of their own to see which runner a command reaches. The last ones
 * drive the thread pool and the serial runner directly, holding a first task on a promise so that
 * the queue behind it is in a known state. Those tests wait without a time limit, so a runner that
 * breaks its rules can show up as a hang instead of a failed expectation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <numeric>
#include <thread>

#include "commands/command_table.hpp"
#include "commands/task_runner.hpp"
#include "tests/fake_backend.hpp"

namespace vantiro::desktop {
namespace {

using testing::call;

// Compares names, modes and order, so adding, moving or re-moding a command means changing this
// list too. The three API key commands are the serial ones.
TEST(CommandTableSet, HoldsExactlyTheSeventeenCommandsWithTheirModes) {
  testing::FakeBackend fake;
  std::vector<std::pair<std::string, Execution>> listed;
  for (const auto& def : fake.commands().commands())
    listed.emplace_back(def.name, def.execution);
  const std::vector<std::pair<std::string, Execution>> expected{
      {"get_settings", Execution::kSync},
      {"update_settings", Execution::kSync},
      {"detect_meeting_apps", Execution::kAsync},
      {"save_api_key", Execution::kSerial},
      {"get_api_key", Execution::kSerial},
      {"clear_api_key", Execution::kSerial},
      {"start_recording_capture", Execution::kAsync},
      {"stop_recording_capture", Execution::kAsync},
      {"get_recording_levels", Execution::kAsync},
      {"get_screen_status", Execution::kAsync},
      {"choose_screen", Execution::kAsync},
      {"cancel_choose_screen", Execution::kSync},
      {"start_recording", Execution::kSync},
      {"stop_recording", Execution::kSync},
      {"get_meeting_state", Execution::kSync},
      {"move_dir", Execution::kSync},
      {"open_recordings_folder", Execution::kSync},
  };
  EXPECT_EQ(listed, expected);
}

// One call that must be refused, with the status expected and the texts its error has to contain.
struct RoutingCase {
  const char* name;
  std::string command;
  Json args;
  CommandReply::Status status;
  std::vector<std::string> error_mentions;
};

class CommandRouting : public ::testing::TestWithParam<RoutingCase> {};

// The status tells an unknown name from bad arguments, and the error must name the culprit, so
// that a caller can see which key or command was wrong.
TEST_P(CommandRouting, RefusesIllFormedCallsBeforeAnyBodyRuns) {
  const RoutingCase& c = GetParam();
  testing::FakeBackend fake;
  fake.env->variables["HOME"] = "/home/test";
  auto reply = call(fake.commands(), c.command, c.args);
  EXPECT_EQ(reply.status, c.status) << reply.error;
  for (const auto& mention : c.error_mentions) {
    EXPECT_NE(reply.error.find(mention), std::string::npos) << reply.error;
  }
  // No body ran: the meeting record is untouched.
  EXPECT_FALSE(fake.backend().app_state().meeting().recording);
}

// Each case spoils one thing. "differs_in_case" sends valid arguments, so only the name can cause
// the refusal; "snake_case_key" must be reported as the missing "appName"; "second_key_missing"
// shows that checking goes on past a first key that is fine. Braced pairs build a JSON object, so
// the array case has to ask for an array by name.
INSTANTIATE_TEST_SUITE_P(Cases, CommandRouting,
                         ::testing::Values(RoutingCase{"unknown",
                                                       "start_meeting",
                                                       Json::object(),
                                                       CommandReply::Status::kUnknownCommand,
                                                       {"start_meeting"}},
                                           RoutingCase{"differs_in_case",
                                                       "Start_Recording",
                                                       {{"appName", "Zoom"}},
                                                       CommandReply::Status::kUnknownCommand,
                                                       {"Start_Recording"}},
                                           RoutingCase{"missing_key",
                                                       "start_recording",
                                                       Json::object(),
                                                       CommandReply::Status::kBadArguments,
                                                       {"appName", "start_recording"}},
                                           RoutingCase{"wrong_type",
                                                       "start_recording",
                                                       {{"appName", 7}},
                                                       CommandReply::Status::kBadArguments,
                                                       {"appName", "start_recording"}},
                                           RoutingCase{"snake_case_key",
                                                       "start_recording",
                                                       {{"app_name", "Zoom"}},
                                                       CommandReply::Status::kBadArguments,
                                                       {"appName"}},
                                           RoutingCase{"args_not_object",
                                                       "start_recording",
                                                       Json::array({"Zoom"}),
                                                       CommandReply::Status::kBadArguments,
                                                       {"appName"}},
                                           RoutingCase{"settings_not_object",
                                                       "update_settings",
                                                       {{"settings", "x"}},
                                                       CommandReply::Status::kBadArguments,
                                                       {"settings", "update_settings"}},
                                           RoutingCase{"second_key_missing",
                                                       "move_dir",
                                                       {{"from", "a"}},
                                                       CommandReply::Status::kBadArguments,
                                                       {"to", "move_dir"}}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// The counterpart of the refusals above: an unknown key beside the required one does not stop the
// body, which is seen by its effect on the meeting record.
TEST(CommandRouting, ExtraKeysAreIgnored) {
  testing::FakeBackend fake;
  auto reply = call(fake.commands(), "start_recording", {{"appName", "Zoom"}, {"extra", true}});
  ASSERT_TRUE(reply.ok()) << reply.error;
  EXPECT_EQ(fake.backend().app_state().meeting().app_name, "Zoom");
}

TEST(CommandTableSetup, RefusesTwoCommandsOfTheSameName) {
  auto body = [](const Args&) -> Reply { return Json(nullptr); };
  std::vector<CommandDef> defs{{"ping", {}, Execution::kSync, body},
                               {"ping", {}, Execution::kSync, body}};
  // The duplicate is refused while the table is being built, before any command could be invoked.
  EXPECT_THROW(CommandTable(std::move(defs), std::make_shared<ThreadPoolRunner>(1)),
               std::logic_error);
}

TEST(CommandTableExecution, SyncRepliesInPlaceAsyncOnAWorker) {
  const auto caller = std::this_thread::get_id();
  // Atomic because the worker writes it and the test's thread reads it.
  std::atomic<bool> async_on_other_thread = false;
  std::vector<CommandDef> defs{
      {"sync", {}, Execution::kSync, [](const Args&) -> Reply { return Json(1); }},
      {"async",
       {},
       Execution::kAsync,
       [&](const Args&) -> Reply {
         async_on_other_thread = std::this_thread::get_id() != caller;
         return make_error("failed on purpose");
       }},
  };
  // No serial runner is passed, which is allowed as long as no command is declared serial.
  CommandTable table(std::move(defs), std::make_shared<ThreadPoolRunner>(1));

  bool replied_inline = false;
  // The flag is read straight after invoke with no waiting, so a reply that came later from
  // another thread would not count.
  table.invoke("sync", Json::object(),
               [&](CommandReply reply) { replied_inline = reply.ok() && reply.value == 1; });
  EXPECT_TRUE(replied_inline);

  // The body's error must come back as the reply's error text unchanged, with a status of its own
  // that differs from the refusals for bad arguments.
  auto reply = call(table, "async", Json::object());
  EXPECT_TRUE(async_on_other_thread);
  EXPECT_EQ(reply.status, CommandReply::Status::kFailed);
  EXPECT_EQ(reply.error, "failed on purpose");
}

// Serial commands go to the serial runner in the order invoked, asynchronous ones to the pool;
// neither runs before its runner runs it.
TEST(CommandTableExecution, SerialCommandsGoToTheSerialRunnerInOrder) {
  // Runners that only queue until told to run let the test look at the state between invoking and
  // running.
  auto pool = std::make_shared<testing::HeldRunner>();
  auto serial = std::make_shared<testing::HeldRunner>();
  // Answers its own tag, so the list of replies shows which calls ran and in which order.
  auto body = [](const Args& args) -> Reply { return Json(args.string("tag")); };
  std::vector<CommandDef> defs{{"serial", {{"tag", ArgType::kString}}, Execution::kSerial, body},
                               {"async", {{"tag", ArgType::kString}}, Execution::kAsync, body}};
  CommandTable table(std::move(defs), pool, serial);

  std::vector<Json> answered;
  auto record = [&answered](CommandReply reply) { answered.push_back(reply.value); };
  table.invoke("serial", {{"tag", "s1"}}, record);
  // Placed between serial calls on purpose: if it shared their queue, "a1" would turn up between
  // "s1" and "s2".
  table.invoke("async", {{"tag", "a1"}}, record);
  table.invoke("serial", {{"tag", "s2"}}, record);
  table.invoke("serial", {{"tag", "s3"}}, record);
  EXPECT_TRUE(answered.empty()) << "nothing runs in place";
  // Only "a1" is in the pool; the three serial calls went to the other runner.
  EXPECT_EQ(pool->queued(), 1u);
  EXPECT_EQ(serial->run(testing::HeldRunner::Order::kOldestFirst), 3u);
  EXPECT_EQ(answered, (std::vector<Json>{"s1", "s2", "s3"}));
  EXPECT_EQ(pool->run(testing::HeldRunner::Order::kOldestFirst), 1u);
  // The pool ran last, so its reply comes after the three serial ones although it was invoked
  // second.
  EXPECT_EQ(answered.back(), "a1");
}

// The runner is optional in the constructor, so a table that needs one has to fail at setup and
// not at the first serial call.
TEST(CommandTableSetup, RefusesASerialCommandWithoutASerialRunner) {
  auto body = [](const Args&) -> Reply { return Json(nullptr); };
  std::vector<CommandDef> defs{{"ping", {}, Execution::kSerial, body}};
  EXPECT_THROW(CommandTable(std::move(defs), std::make_shared<testing::HeldRunner>()),
               std::logic_error);
}

// Ending the pool (the program quits) drops what is still queued and waits only for the
// running task. Here the running task can only return once the queued one is dropped:
// a pool that ran its queue first would never end.
TEST(ThreadPoolEnd, DropsQueuedTasksAndJoinsTheRunningOne) {
  // Signals from its destructor, which makes the dropping of a queued task visible to the running
  // one.
  struct DropSignal {
    std::promise<void>& dropped;
    ~DropSignal() { dropped.set_value(); }
  };
  // Both promises and the counters are declared before the pool, so they outlive the tasks that
  // refer to them.
  std::promise<void> dropped;
  std::promise<void> running;
  std::atomic<int> queued_runs = 0;
  std::atomic<bool> first_finished = false;
  // With a single worker, the tasks posted after the first cannot start until it returns.
  auto pool = std::make_unique<ThreadPoolRunner>(1);
  pool->post([&] {
    running.set_value();
    dropped.get_future().wait();
    first_finished = true;
  });
  // Makes sure the first task is running and not merely queued; otherwise ending the pool could
  // drop it as well.
  running.get_future().wait();
  auto signal = std::make_shared<DropSignal>(dropped);
  pool->post([signal, &queued_runs] { ++queued_runs; });
  // Gives up the test's own share, so the queued task holds the last one and dropping that task
  // fires the signal.
  signal.reset();
  // A second queued task shows that the whole queue is dropped, not just its front.
  pool->post([&queued_runs] { ++queued_runs; });

  pool.reset();

  // Read directly after the pool has ended: it can only be true here if the end waited for the
  // task.
  EXPECT_TRUE(first_finished) << "the running task was joined";
  EXPECT_EQ(queued_runs, 0);
}

}  // namespace
}  // namespace vantiro::desktop

namespace vantiro::desktop {
namespace {

// Everything is queued behind a first task that waits, so the order in which the runner
// takes its queue decides the outcome; a task posted from the runner's own thread goes
// after everything already queued.
TEST(SerialRunnerOrder, RunsTasksOneAtATimeInTheOrderPosted) {
  constexpr int kTasks = 200;
  std::promise<void> release;
  std::promise<void> finished;
  std::vector<int> order;  // touched by the runner's thread only, until `finished`
  // Plain integers are enough while tasks run one at a time, the very thing being tested.
  int running = 0;
  int most_at_once = 0;
  std::thread::id runner_thread;
  {
    SerialRunner runner;
    // Holds the runner until all 200 numbered tasks are queued, so the outcome does not depend on
    // how fast the loop below posts.
    runner.post([&] {
      runner_thread = std::this_thread::get_id();
      release.get_future().wait();
    });
    for (int i = 0; i < kTasks; ++i) {
      runner.post([&, i] {
        // Each task raises the count on entry and lowers it on exit, so the maximum stays at 1
        // unless two tasks overlap.
        most_at_once = std::max(most_at_once, ++running);
        order.push_back(i);
        // The first numbered task posts one more from the runner's own thread while 199 others are
        // waiting. It must land behind them as entry 200; run in place, it would appear right
        // after 0.
        if (i == 0) {
          runner.post([&] {
            order.push_back(kTasks);
            finished.set_value();
          });
        }
        --running;
      });
    }
    release.set_value();
    // Waits inside the block so that the runner is still alive when the extra task is posted and
    // run.
    finished.get_future().wait();
  }
  std::vector<int> expected(kTasks);
  // 0 to 199 in posting order, then 200 for the task posted from within: 201 entries.
  std::iota(expected.begin(), expected.end(), 0);
  expected.push_back(kTasks);
  EXPECT_EQ(order, expected);
  EXPECT_EQ(most_at_once, 1);
  // Tasks run on the runner's thread, not on the thread that posts them.
  EXPECT_NE(runner_thread, std::this_thread::get_id());
}

// The keychain's runner ends with the program: a save sent just before must still happen.
// The first task waits until the runner's end has begun (the releaser goes just before it),
// with five tasks queued behind it; a runner that dropped its queue there would run none.
TEST(SerialRunnerEnd, RunsWhatWasPostedBeforeItEnds) {
  struct Releaser {
    std::promise<void> release;
    ~Releaser() { release.set_value(); }
  };
  // Members are destroyed in reverse order of declaration, so swapping these two would end the
  // runner while its first task still waited for the release.
  struct EndingRunner {
    SerialRunner runner;
    Releaser releaser;  // destroyed first, then the runner
  };
  std::atomic<int> runs = 0;
  auto ending = std::make_unique<EndingRunner>();
  // The task takes its own shared future and never touches the releaser, which is gone before the
  // runner is. It is shared because a plain future cannot be copied, which a callable kept in a
  // std::function has to allow.
  ending->runner.post([future = ending->releaser.release.get_future().share()] { future.wait(); });
  for (int i = 0; i < 5; ++i)
    ending->runner.post([&runs] { ++runs; });
  ending.reset();
  // Checked right after the end returns, so the five tasks must have finished by then and not just
  // been started.
  EXPECT_EQ(runs, 5);
}

}  // namespace
}  // namespace vantiro::desktop

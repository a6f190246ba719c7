#pragma once
// The backend's commands as one declarative table: name, argument keys with their JSON
// types, where the body runs (main thread, worker pool or serial worker), and the body.
// The bridge, the developer tool and the tests all route calls through
// `CommandTable::invoke`.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/task_runner.hpp"
#include "vantiro/result.hpp"

namespace vantiro::desktop {

using Json = nlohmann::ordered_json;

enum class ArgType { kString, kObject };

struct ArgSpec {
  std::string_view key;
  ArgType type;
  // Deeper check of the value once its JSON type is right (e.g. a whole settings record);
  // its error text becomes part of the argument message.
  Status (*check)(const Json& value) = nullptr;
};

// The arguments of one call, already checked against the command's ArgSpecs.
class Args {
 public:
  explicit Args(const Json& object) : object_(object) {}
  const std::string& string(std::string_view key) const;
  const Json& object(std::string_view key) const;

 private:
  const Json& object_;
};

enum class Execution {
  kSync,    // in place, on the calling (main) thread, before invoke returns
  kAsync,   // on the worker pool; calls may overlap and finish in any order
  kSerial,  // on the serial worker: one at a time, run and answered in the order invoked
};

// A body answers a JSON value (null when there is nothing to return) or an error text.
using Reply = Result<Json>;
using CommandBody = std::function<Reply(const Args&)>;

struct CommandDef {
  std::string_view name;
  std::vector<ArgSpec> args;
  Execution execution;
  CommandBody body;
};

// How a call ended; the bridge maps the status onto its own codes.
struct CommandReply {
  enum class Status { kOk, kUnknownCommand, kBadArguments, kFailed };
  Status status = Status::kOk;
  Json value;         // the result, when kOk
  std::string error;  // the error text otherwise

  bool ok() const { return status == Status::kOk; }
};
using ReplyCallback = std::function<void(CommandReply)>;

class CommandTable {
 public:
  // `runner` runs the asynchronous commands, `serial_runner` the serial ones; it must run
  // its tasks one at a time in the order posted (a SerialRunner). Refuses (throws
  // std::logic_error) a table with two commands of the same name, or with a serial command
  // but no serial runner: those are programming errors, caught by the first test that
  // builds the table.
  CommandTable(std::vector<CommandDef> commands, std::shared_ptr<TaskRunner> runner,
               std::shared_ptr<TaskRunner> serial_runner = nullptr);

  // Routes one call. `done` runs exactly once: before invoke returns for synchronous
  // commands and refused calls, on a worker thread of the runner for asynchronous ones, on
  // the serial runner for serial ones (after the `done` of every serial call invoked
  // before it). Names are matched exactly (case matters). Keys a command does not use are
  // ignored. Call it from one thread (the main thread) for that order to be the caller's.
  void invoke(std::string_view name, const Json& args, ReplyCallback done) const;

  const CommandDef* find(std::string_view name) const;
  const std::vector<CommandDef>& commands() const { return commands_; }

 private:
  std::vector<CommandDef> commands_;
  // After the commands: the runners end (and join) first, while the bodies still exist.
  std::shared_ptr<TaskRunner> runner_;
  std::shared_ptr<TaskRunner> serial_runner_;
};

}  // namespace vantiro::desktop

/*
 * Routes a named call to its command body and reports the outcome through a callback. The
 * constructor validates the table once; invoke then looks up the name, checks the arguments
 * against the command's specs, and runs the body in place or posts it to one of two runners.
 * Bodies read their arguments through Args, whose accessors rely on that check having passed.
 * Queued tasks keep a pointer into the table's command list, so that list must stay in place while
 * they run.
 */
#include "commands/command_table.hpp"

#include <stdexcept>
#include <unordered_set>

namespace vantiro::desktop {
namespace {

std::string_view type_name(ArgType type) {
  switch (type) {
    case ArgType::kString:
      return "a string";
    case ArgType::kObject:
      return "an object";
  }
  return "a value";
}

bool has_type(const Json& value, ArgType type) {
  switch (type) {
    case ArgType::kString:
      return value.is_string();
    case ArgType::kObject:
      return value.is_object();
  }
  return false;
}

std::string argument_message(std::string_view command, std::string_view key,
                             const std::string& reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + reason;
}

// The shell's own refusal of ill-formed calls, before any body runs.
std::optional<std::string> check_args(const CommandDef& def, const Json& args) {
  // Stops at the first failing spec, in table order. With no specs the loop never runs, so such a
  // command accepts any JSON, even a non-object.
  for (const auto& spec : def.args) {
    if (!args.is_object() || !args.contains(spec.key)) {
      return argument_message(
          def.name, spec.key,
          "command " + std::string(def.name) + " missing required key " + std::string(spec.key));
    }
    const Json& value = args.at(std::string(spec.key));
    if (!has_type(value, spec.type)) {
      return argument_message(
          def.name, spec.key,
          "expected " + std::string(type_name(spec.type)) + ", found " + value.dump());
    }
    if (spec.check) {
      if (Status status = spec.check(value); !status) {
        return argument_message(def.name, spec.key, status.error());
      }
    }
  }
  return std::nullopt;
}

CommandReply to_reply(Reply reply) {
  if (reply)
    return {CommandReply::Status::kOk, std::move(reply).value(), {}};
  return {CommandReply::Status::kFailed, nullptr, reply.error()};
}

}  // namespace

const std::string& Args::string(std::string_view key) const {
  // The key must be one of the command's kString specs: at() throws for a missing key and get_ref
  // throws for another type.
  return object_.at(std::string(key)).get_ref<const std::string&>();
}

const Json& Args::object(std::string_view key) const {
  return object_.at(std::string(key));
}

CommandTable::CommandTable(std::vector<CommandDef> commands, std::shared_ptr<TaskRunner> runner,
                           std::shared_ptr<TaskRunner> serial_runner)
    : commands_(std::move(commands)),
      runner_(std::move(runner)),
      serial_runner_(std::move(serial_runner)) {
  // Holds views into the names in commands_, the member, because the parameter has already been
  // moved from.
  std::unordered_set<std::string_view> names;
  for (const auto& def : commands_) {
    if (!names.insert(def.name).second) {
      throw std::logic_error("command registered twice: " + std::string(def.name));
    }
    if (def.execution == Execution::kSerial && !serial_runner_) {
      throw std::logic_error("serial command without a serial runner: " + std::string(def.name));
    }
  }
}

// The result points into commands_, or is null for an unknown name; the constructor's duplicate
// test makes the first match the only one.
const CommandDef* CommandTable::find(std::string_view name) const {
  for (const auto& def : commands_) {
    if (def.name == name)
      return &def;
  }
  return nullptr;
}

void CommandTable::invoke(std::string_view name, const Json& args, ReplyCallback done) const {
  const CommandDef* def = find(name);
  if (!def) {
    done({CommandReply::Status::kUnknownCommand, nullptr,
          "command " + std::string(name) + " not found"});
    return;
  }
  if (auto message = check_args(*def, args)) {
    done({CommandReply::Status::kBadArguments, nullptr, *message});
    return;
  }
  if (def->execution == Execution::kSync) {
    // Args refers to the caller's JSON without a copy, which works because the body finishes
    // before invoke returns.
    done(to_reply(def->body(Args(args))));
    return;
  }
  // The task owns a copy of the arguments: the caller's may be gone by the time it runs.
  TaskRunner& runner = def->execution == Execution::kSerial ? *serial_runner_ : *runner_;
  runner.post([def, args_copy = args, done = std::move(done)]() mutable {
    done(to_reply(def->body(Args(args_copy))));
  });
}

}  // namespace vantiro::desktop

// vantiro-invoke NAME [JSON-ARGS]
//   Runs one backend command through the same command table as the app (asynchronous ones
//   included) and prints the JSON reply (exit 0) or the error text (exit 1).
// vantiro-invoke --lines
//   One backend answers every line of standard input, "NAME [JSON-ARGS]", in order, each
//   with one line: "ok <JSON reply>" or "error <error text as a JSON string>", until the
//   end of input (exit 0). The process lives as long as the app's backend would, so a soak
//   can watch its memory, threads and open files across many commands.
#include <cstdio>
#include <future>
#include <iostream>
#include <string>

#include "app/linux/linux_backend.hpp"
#include "vantiro/program_info.hpp"

using vantiro::desktop::Backend;
using vantiro::desktop::CommandReply;
using vantiro::desktop::Json;

namespace {

const vantiro::ProgramHelp kHelp{
    "vantiro-invoke", "NAME [JSON-ARGS]",
    "Runs one command of vantiro-desktop's command table on this machine, as the app does,\n"
    "and prints its JSON answer (exit 0) or its error text (exit 1).\n"};

CommandReply call(Backend& backend, const std::string& name, const Json& args) {
  std::promise<CommandReply> promise;
  auto reply_future = promise.get_future();
  backend.commands().invoke(
      name, args, [&promise](CommandReply reply) { promise.set_value(std::move(reply)); });
  return reply_future.get();
}

// Error texts may hold line breaks or bytes that are not UTF-8; as a JSON string they stay
// on their line.
std::string json_line(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

int answer_lines(Backend& backend) {
  std::string line;
  while (std::getline(std::cin, line)) {
    const std::size_t space = line.find(' ');
    const std::string name = line.substr(0, space);
    Json args = Json::object();
    if (space != std::string::npos) {
      args = Json::parse(line.substr(space + 1), nullptr, false);
      if (args.is_discarded()) {
        std::cout << "error " << json_line("arguments are not JSON") << std::endl;
        continue;
      }
    }
    const CommandReply reply = call(backend, name, args);
    if (reply.ok())
      std::cout << "ok " << json_line(reply.value) << std::endl;
    else
      std::cout << "error " << json_line(reply.error) << std::endl;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto answered = vantiro::answer_version_or_help(argc, argv, kHelp))
    return *answered;
  if (argc == 2 && std::string(argv[1]) == "--lines") {
    auto backend = vantiro::desktop::make_linux_backend(VANTIRO_APP_ID);
    return answer_lines(*backend);
  }
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: vantiro-invoke NAME [JSON-ARGS]\n       vantiro-invoke --lines\n";
    return 2;
  }
  Json args = Json::object();
  if (argc == 3) {
    try {
      args = Json::parse(argv[2]);
    } catch (const Json::parse_error& error) {
      std::cerr << "vantiro-invoke: arguments are not JSON: " << error.what() << '\n';
      return 2;
    }
  }

  auto backend = vantiro::desktop::make_linux_backend(VANTIRO_APP_ID);
  CommandReply reply = call(*backend, argv[1], args);
  if (reply.ok()) {
    std::cout << reply.value.dump() << '\n';
    return 0;
  }
  std::cout << reply.error << '\n';
  return 1;
}

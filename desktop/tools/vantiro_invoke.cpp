// vantiro-invoke NAME [JSON-ARGS]
// Runs one backend command through the same command table as the app (asynchronous ones
// included) and prints the JSON reply (exit 0) or the error text (exit 1).
#include <cstdio>
#include <future>
#include <iostream>

#include "app/linux/linux_backend.hpp"
#include "vantiro/program_info.hpp"

using vantiro::desktop::CommandReply;
using vantiro::desktop::Json;

namespace {

const vantiro::ProgramHelp kHelp{
    "vantiro-invoke", "NAME [JSON-ARGS]",
    "Runs one command of vantiro-desktop's command table on this machine, as the app does,\n"
    "and prints its JSON answer (exit 0) or its error text (exit 1).\n"};

}  // namespace

int main(int argc, char** argv) {
  if (auto answered = vantiro::answer_version_or_help(argc, argv, kHelp))
    return *answered;
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: vantiro-invoke NAME [JSON-ARGS]\n";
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
  std::promise<CommandReply> promise;
  auto reply_future = promise.get_future();
  backend->commands().invoke(
      argv[1], args, [&promise](CommandReply reply) { promise.set_value(std::move(reply)); });
  CommandReply reply = reply_future.get();
  if (reply.ok()) {
    std::cout << reply.value.dump() << '\n';
    return 0;
  }
  std::cout << reply.error << '\n';
  return 1;
}

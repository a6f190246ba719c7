#pragma once
// Command line of vantiro-service: [--port N] [--data DIR] [--database CONNECTION]
// [--smtp URL [--smtp-credentials FILE]] [--transcriber URL], and --help
// or --version anywhere among them. Main thread only.
#include <filesystem>
#include <string>

#include "vantiro/program_info.hpp"
#include "vantiro/result.hpp"

namespace vantiro::service {

struct CliOptions {
  int port = 8787;
  std::filesystem::path data_folder;  // empty: the XDG data folder
  // A PostgreSQL connection string; empty: SQLite in the data folder.
  std::string database;
  // smtp:// or smtps:// for the service's mail; empty: the outbox folder.
  std::string smtp_url;
  std::filesystem::path smtp_credentials;
  bool help = false;
  bool version = false;
  // The user's own OpenAI-compatible speech server; empty: the built-in recogniser. Checked
  // (http or https, no user name or password) before it is kept.
  std::string transcriber_url;
};

// What --help shows.
extern const ProgramHelp kServiceHelp;

Result<CliOptions> parse_cli(int argc, char** argv);
// $XDG_DATA_HOME/vantiro-service, or ~/.local/share/vantiro-service.
Result<std::filesystem::path> default_data_folder();

}  // namespace vantiro::service

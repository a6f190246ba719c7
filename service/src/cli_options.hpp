#pragma once
// Command line of vantiro-service: [--port N] [--data DIR]. Main thread only.
#include <filesystem>
#include <string>

#include "vantiro/result.hpp"

namespace vantiro::service {

struct CliOptions {
  int port = 8787;
  std::filesystem::path data_folder;  // empty: the XDG data folder
  bool help = false;
};

Result<CliOptions> parse_cli(int argc, char** argv);
// $XDG_DATA_HOME/vantiro-service, or ~/.local/share/vantiro-service.
Result<std::filesystem::path> default_data_folder();

}  // namespace vantiro::service

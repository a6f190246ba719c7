#pragma once
// The folder of the running program, where the programs it starts are installed beside it
// (the desktop's recorder, the service's workers).
#include <filesystem>
#include <system_error>

namespace vantiro {

// "." when the system does not say (no /proc).
inline std::filesystem::path executable_dir() {
  std::error_code error;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error)
    return ".";
  return exe.parent_path();
}

}  // namespace vantiro

// The replay driver: runs every file of the given folders (or the given files) through
// the harness's LLVMFuzzerTestOneInput once, without fuzzing, so that the ordinary
// sanitizer build keeps every seed and every saved crash input passing. A crash aborts
// the run with the sanitizer's report; the file's name is printed before it runs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// The inputs under `where` in name order (a stable order makes a failure repeatable);
// hidden files such as .gitkeep are not inputs.
bool collect(const fs::path& where, std::vector<fs::path>& inputs) {
  std::error_code error;
  if (fs::is_regular_file(where, error)) {
    inputs.push_back(where);
    return true;
  }
  if (!fs::is_directory(where, error)) {
    std::fprintf(stderr, "replay: %s is neither a file nor a folder\n", where.c_str());
    return false;
  }
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(where, error)) {
    if (entry.is_regular_file() && !entry.path().filename().string().starts_with("."))
      found.push_back(entry.path());
  }
  if (error) {
    std::fprintf(stderr, "replay: cannot list %s: %s\n", where.c_str(), error.message().c_str());
    return false;
  }
  std::sort(found.begin(), found.end());
  inputs.insert(inputs.end(), found.begin(), found.end());
  return true;
}

bool read_whole(const fs::path& file, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(file, std::ios::binary);
  if (!in)
    return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER-OR-FILE...\n", argv[0]);
    return 2;
  }
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    if (!collect(argv[i], inputs))
      return 2;
  }
  // A seed folder that went missing or empty would make this test pass without running
  // anything.
  if (inputs.empty()) {
    std::fprintf(stderr, "replay: no inputs found\n");
    return 1;
  }
  std::vector<std::uint8_t> bytes;
  for (const auto& input : inputs) {
    if (!read_whole(input, bytes)) {
      std::fprintf(stderr, "replay: cannot read %s\n", input.c_str());
      return 1;
    }
    std::fprintf(stderr, "replay: %s\n", input.c_str());
    // A heap block of exactly the input's size, as libFuzzer hands it over, so that
    // AddressSanitizer catches a read one byte past it (a vector may hold spare room).
    const auto exact = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), exact.get());
    LLVMFuzzerTestOneInput(exact.get(), bytes.size());
  }
  std::printf("replayed %zu inputs\n", inputs.size());
  return 0;
}

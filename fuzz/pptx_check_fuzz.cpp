// The check of an uploaded deck (check_pptx) on the bytes of a file: ZIP structure,
// entry names, unpacked sizes and the relationship parts inside. The unpacked limit is
// lower than the service's so that a run stays fast; every other limit is the service's.
#include <cstddef>
#include <cstdint>

#include "deck_check/zip_guard.hpp"
#include "support/fuzz_check.hpp"
#include "support/memory_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const vantiro::fuzz::MemoryFile file(data, size);
  if (!file.valid())
    return 0;
  vantiro::service::ZipLimits limits;
  limits.max_unpacked_bytes = 16u << 20;
  const auto checked = vantiro::service::check_pptx(file.path(), limits);
  vantiro::fuzz::check(checked || !checked.error().empty(), "a refusal says why");
  return 0;
}

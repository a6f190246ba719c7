// The MP4 skim of a recording (the boxes without their media) on the bytes of a file. The
// skim is what the page reads the recording's length from, so it must stay within its
// limit and be a file the skim itself reads back unchanged: every box complete, media
// boxes emptied, nothing cut in the middle.
#include <cstddef>
#include <cstdint>
#include <string>

#include "shell/mp4_skim.hpp"
#include "support/fuzz_check.hpp"
#include "support/memory_file.hpp"

namespace {

using vantiro::fuzz::check;
using vantiro::fuzz::MemoryFile;

// Small enough for the fuzzer to cross it, as a real limit is crossed by a huge "moov".
constexpr std::uint64_t kMaxBytes = 2048;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const MemoryFile file(data, size);
  if (!file.valid())
    return 0;
  const auto skim = vantiro::desktop::skim_mp4(file.path(), kMaxBytes);
  if (!skim) {
    check(!skim.error().empty(), "a failure says why");
    return 0;
  }
  check(skim->size == size, "the size is the whole file's");
  check(skim->boxes.size() <= kMaxBytes, "the boxes stay within the limit");
  check(skim->boxes.size() <= size, "the boxes are no larger than the file");

  const MemoryFile skimmed(reinterpret_cast<const std::uint8_t*>(skim->boxes.data()),
                           skim->boxes.size());
  if (!skimmed.valid())
    return 0;
  const auto again = vantiro::desktop::skim_mp4(skimmed.path(), kMaxBytes);
  check(again.ok(), "a skim reads as a file");
  check(again->boxes == skim->boxes, "a skim is made of whole boxes only");
  return 0;
}

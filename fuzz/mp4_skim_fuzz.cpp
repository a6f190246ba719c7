// The MP4 skim of a recording (the boxes without their media) on the bytes of a file. The
// skim is what the page reads the recording's length from, so it must stay within its
// limit, list only boxes that lie wholly in the file, in its order, copied whole or (media)
// emptied, and be a file the skim itself reads back unchanged.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/mp4_skim.hpp"
#include "support/fuzz_check.hpp"
#include "support/memory_file.hpp"

namespace {

using vantiro::fuzz::check;
using vantiro::fuzz::MemoryFile;

// Small enough for the fuzzer to cross it, as a real limit is crossed by a huge "moov".
constexpr std::uint64_t kMaxBytes = 2048;

struct BoxHeader {
  std::uint64_t size = 0;  // the whole box, header included
  std::string_view type;
};

// The header of the box at `at` of `bytes` (at least 8 bytes there), as the format reads it:
// size 1 means a 64-bit size follows, size 0 runs to the end.
std::optional<BoxHeader> box_at(std::string_view bytes, std::uint64_t at) {
  const auto number = [&](std::uint64_t from, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
      value = (value << 8) | static_cast<unsigned char>(bytes[from + static_cast<unsigned>(i)]);
    return value;
  };
  BoxHeader header{number(at, 4), bytes.substr(at + 4, 4)};
  if (header.size == 1) {
    if (at + 16 > bytes.size())
      return std::nullopt;
    header.size = number(at + 8, 8);
  } else if (header.size == 0) {
    header.size = bytes.size() - at;
  }
  return header;
}

// Walks the skim beside the file: each of its boxes is the file's box at the same place,
// copied whole or, for media data and padding, emptied to a bare 8-byte header; and every
// box it lists lies wholly inside the file.
void check_against_file(std::string_view file, std::string_view skim) {
  std::uint64_t in_file = 0;
  std::uint64_t in_skim = 0;
  while (in_skim < skim.size()) {
    check(in_skim + 8 <= skim.size() && in_file + 8 <= file.size(),
          "the skim holds whole box headers of the file");
    const auto kept = box_at(skim, in_skim);
    const auto original = box_at(file, in_file);
    check(kept && original && kept->type == original->type, "the boxes come in the file's order");
    check(original->size >= 8 && original->size <= file.size() - in_file,
          "a box in the skim lies wholly inside the file");
    const bool media = kept->type == "mdat" || kept->type == "free" || kept->type == "skip";
    if (media) {
      check(skim.substr(in_skim, 4) == std::string_view("\0\0\0\x08", 4),
            "media data and padding are emptied");
    } else {
      check(kept->size == original->size &&
                skim.substr(in_skim, kept->size) == file.substr(in_file, original->size),
            "every other box is copied whole");
    }
    in_skim += media ? 8 : kept->size;
    in_file += original->size;
  }
}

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
  check_against_file(std::string_view(reinterpret_cast<const char*>(data), size), skim->boxes);

  const MemoryFile skimmed(reinterpret_cast<const std::uint8_t*>(skim->boxes.data()),
                           skim->boxes.size());
  if (!skimmed.valid())
    return 0;
  const auto again = vantiro::desktop::skim_mp4(skimmed.path(), kMaxBytes);
  check(again.ok(), "a skim reads as a file");
  check(again->boxes == skim->boxes, "a skim is made of whole boxes only");
  return 0;
}

// One relationships part of a deck through RelationshipCheck, fed at once and in small
// pieces (as unpacking hands it over): both must come to the same verdict, with the same
// reason, and a refusal must say why.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "deck_check/relationship_check.hpp"
#include "support/fuzz_check.hpp"

namespace {

using vantiro::fuzz::check;

// The verdict: "" when the part is accepted, else the reason.
std::string verdict(const char* data, std::size_t size, std::size_t piece) {
  vantiro::service::RelationshipCheck relationships;
  bool refused_early = false;
  for (std::size_t at = 0; at < size && !refused_early; at += piece)
    refused_early = !relationships.feed(data + at, std::min(piece, size - at));
  const auto finished = relationships.finish();
  check(!(refused_early && finished), "a part refused while fed stays refused");
  if (finished)
    return "";
  check(!finished.error().empty(), "a refusal says why");
  return finished.error();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const std::string at_once = verdict(text, size, std::max<std::size_t>(size, 1));
  // The piece size comes from the input's length so that every size gets its turn.
  const std::size_t piece = 1 + size % 13;
  check(verdict(text, size, piece) == at_once, "pieces give the verdict of the whole part");
  return 0;
}

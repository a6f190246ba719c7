#pragma once
// What a harness asserts beyond the sanitizers: a broken promise of the code under test
// prints what was promised and aborts, which libFuzzer reports as a crash (saving the
// input) and the replay test as a failure.
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vantiro::fuzz {

inline void check(bool promise_kept, std::string_view promise) {
  if (promise_kept)
    return;
  std::fprintf(stderr, "fuzz: broken promise: %.*s\n", static_cast<int>(promise.size()),
               promise.data());
  std::abort();
}

}  // namespace vantiro::fuzz

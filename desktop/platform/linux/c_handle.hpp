#pragma once
// Owning pointers for the handles of C libraries, each freed by its library's own
// function: `CHandle<zip_t, zip_discard>`, `CHandle<DIR, closedir>`. A handle that is
// null is never passed to that function.
#include <memory>

namespace vantiro::desktop {

template <auto Free>
struct FreedBy {
  template <typename T>
  void operator()(T* handle) const {
    Free(handle);
  }
};

template <typename T, auto Free>
using CHandle = std::unique_ptr<T, FreedBy<Free>>;

}  // namespace vantiro::desktop

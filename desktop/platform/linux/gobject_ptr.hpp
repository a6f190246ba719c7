#pragma once
// Owning pointers for GLib/GObject handles.
#include <glib-object.h>

#include "platform/linux/c_handle.hpp"

namespace vantiro::desktop {

template <typename T>
using GObjectPtr = CHandle<T, g_object_unref>;

// Takes a new reference (for objects the caller does not own).
template <typename T>
GObjectPtr<T> ref_object(T* object) {
  return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

using GCharPtr = CHandle<gchar, g_free>;
using GErrorPtr = CHandle<GError, g_error_free>;
using GBytesPtr = CHandle<GBytes, g_bytes_unref>;
using GUriPtr = CHandle<GUri, g_uri_unref>;

// Collects a GError out-parameter: `GErrorSlot error; f(..., error.out()); if (error) ...`.
class GErrorSlot {
 public:
  GError** out() { return &raw_; }
  explicit operator bool() const { return raw_ != nullptr; }
  const char* message() const { return raw_ ? raw_->message : ""; }
  ~GErrorSlot() {
    if (raw_)
      g_error_free(raw_);
  }
  GErrorSlot() = default;
  GErrorSlot(const GErrorSlot&) = delete;
  GErrorSlot& operator=(const GErrorSlot&) = delete;

 private:
  GError* raw_ = nullptr;
};

}  // namespace vantiro::desktop

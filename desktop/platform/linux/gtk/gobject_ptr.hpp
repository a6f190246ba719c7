/*
 * Ties GLib's release functions to std::unique_ptr, so that each handle is released once when its
 * owner goes out of scope. The pointer types take over a reference the caller already owns, while
 * ref_object adds one for a borrowed object. GErrorSlot covers calls that report failure through a
 * GError** and frees what they leave there.
 */
#pragma once
// Owning pointers for GLib/GObject handles.
#include <glib-object.h>

#include <memory>

namespace vantiro::desktop {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object)
      g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes a new reference (for objects the caller does not own).
template <typename T>
GObjectPtr<T> ref_object(T* object) {
  return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

struct GFreeDeleter {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct GErrorDeleter {
  void operator()(GError* error) const {
    // GErrorSlot's destructor calls this directly, with null when no error was set, so the check
    // is needed.
    if (error)
      g_error_free(error);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GBytesUnref {
  void operator()(GBytes* bytes) const {
    if (bytes)
      g_bytes_unref(bytes);
  }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct GUriUnref {
  void operator()(GUri* uri) const {
    if (uri)
      g_uri_unref(uri);
  }
};
using GUriPtr = std::unique_ptr<GUri, GUriUnref>;

// Collects a GError out-parameter: `GErrorSlot error; f(..., error.out()); if (error) ...`.
class GErrorSlot {
 public:
  // GLib expects null here on entry and nothing resets the slot, so use a fresh one after an
  // error.
  GError** out() { return &raw_; }
  explicit operator bool() const { return raw_ != nullptr; }
  const char* message() const { return raw_ ? raw_->message : ""; }
  ~GErrorSlot() { GErrorDeleter{}(raw_); }
  GErrorSlot() = default;
  // A copy would hold the same raw pointer and free the error twice.
  GErrorSlot(const GErrorSlot&) = delete;
  GErrorSlot& operator=(const GErrorSlot&) = delete;

 private:
  GError* raw_ = nullptr;
};

}  // namespace vantiro::desktop

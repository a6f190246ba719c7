#pragma once
// The character references that XML attribute values and HTML text have in common. The
// deck's XML and the service's HTML pages each add their own rules around them (XML drops
// characters it cannot carry; HTML quotes the apostrophe too). Pure; any thread.
#include <string>

namespace vantiro::service {

// Appends the reference for `c` when it is one of &, <, > or "; false (nothing appended)
// for any other character, which the caller writes by its own rules.
inline bool append_markup_reference(std::string& out, char c) {
  switch (c) {
    case '&':
      out += "&amp;";
      return true;
    case '<':
      out += "&lt;";
      return true;
    case '>':
      out += "&gt;";
      return true;
    case '"':
      out += "&quot;";
      return true;
    default:
      return false;
  }
}

}  // namespace vantiro::service

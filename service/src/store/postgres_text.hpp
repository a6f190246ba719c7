#pragma once
// Pure text rules of the PostgreSQL engine, apart from the connection so that they are
// tested on their own.
#include <string>
#include <string_view>

namespace vantiro::service {

// The code's SQL with its `?` placeholders numbered as PostgreSQL wants them ($1, $2, ...),
// in order. A `?` inside a quoted literal or identifier is text, not a placeholder. (The
// code's statements have no comments and no dollar-quoted text, which this does not know.)
std::string numbered_placeholders(std::string_view sql);

// A value as a PostgreSQL text column can hold it. SQLite keeps any bytes; PostgreSQL
// refuses a NUL and a byte sequence that is not UTF-8, which would turn a request that
// works on one engine into a failure on the other. Both are replaced by U+FFFD, the same
// way every time, so that a value written and a value looked up still match.
std::string storable_text(std::string_view text);

// `text` with every occurrence of `secret` replaced by "***" (nothing when `secret` is
// empty). For messages of the client library that might repeat what they were given.
std::string without_secret(std::string text, std::string_view secret);

}  // namespace vantiro::service

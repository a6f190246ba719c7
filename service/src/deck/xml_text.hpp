#pragma once
// Text put into the deck's XML parts: any UTF-8 in, always well-formed XML 1.0 out.
// Pure; any thread.
#include <string>
#include <string_view>

namespace vantiro::service {

// Escapes text for an XML attribute value and drops characters XML 1.0 cannot carry.
std::string xml_escape(std::string_view text);
// Escapes text for XML character data (slide and notes text): only what XML requires
// there, "&", "<" and the ">" of "]]>". Readers of decks show a run's characters as they
// stand, so an entity that is not needed would show as "&quot;". Drops characters XML 1.0
// cannot carry.
std::string xml_text(std::string_view text);

}  // namespace vantiro::service

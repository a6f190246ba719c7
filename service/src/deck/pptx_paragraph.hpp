#pragma once
// The properties of one paragraph in a slide's text box (DrawingML's <a:pPr>). Pure; any
// thread.
#include <optional>
#include <string>
#include <string_view>

namespace vantiro::service {

// The paragraph's properties element for an alignment ("l" or "ctr") and, when
// `bullet_colour` (RRGGBB) is given, a bullet in that colour; empty for a plain paragraph
// at the left.
std::string paragraph_properties(std::string_view align,
                                 const std::optional<std::string>& bullet_colour);

}  // namespace vantiro::service

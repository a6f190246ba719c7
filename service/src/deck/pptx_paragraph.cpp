#include "deck/pptx_paragraph.hpp"

namespace vantiro::service {

std::string paragraph_properties(std::string_view align,
                                 const std::optional<std::string>& bullet_colour) {
  // One element carries everything: a paragraph may have a single <a:pPr>, and readers
  // that meet a second one refuse the slide or drop the first.
  std::string attributes;
  if (bullet_colour)
    attributes += " marL=\"342900\" indent=\"-342900\"";
  if (align != "l")
    attributes += " algn=\"" + std::string(align) + "\"";
  if (!bullet_colour)
    return attributes.empty() ? "" : "<a:pPr" + attributes + "/>";
  return "<a:pPr" + attributes +
         "><a:spcBef><a:spcPts val=\"600\"/></a:spcBef><a:buClr><a:srgbClr val=\"" +
         *bullet_colour +
         "\"/></a:buClr><a:buFont typeface=\"Arial\"/><a:buChar char=\"&#8226;\"/></a:pPr>";
}

}  // namespace vantiro::service

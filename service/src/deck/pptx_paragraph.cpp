#include "deck/pptx_paragraph.hpp"

namespace vantiro::service {

std::string paragraph_properties(std::string_view align,
                                 const std::optional<std::string>& bullet_colour) {
  std::string xml;
  if (align != "l")
    xml += "<a:pPr algn=\"" + std::string(align) + "\"/>";
  if (bullet_colour) {
    xml +=
        "<a:pPr marL=\"342900\" indent=\"-342900\"><a:spcBef><a:spcPts val=\"600\"/>"
        "</a:spcBef><a:buClr><a:srgbClr val=\"" +
        *bullet_colour +
        "\"/></a:buClr><a:buFont typeface=\"Arial\"/><a:buChar char=\"&#8226;\"/></a:pPr>";
  }
  return xml;
}

}  // namespace vantiro::service

#pragma once
// The pieces of PresentationML that the package's parts and the slides share: the slide
// size, the XML declaration and namespaces, and the empty group every shape tree opens
// with. Pure constants.
namespace vantiro::service::pptx {

inline constexpr long long kSlideWidth = 12192000;  // 13.333 in: 16:9
inline constexpr long long kSlideHeight = 6858000;
inline constexpr long long kEmuPerInch = 914400;

inline constexpr char kXmlHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
inline constexpr char kNs[] =
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
inline constexpr char kGroupHeader[] =
    "<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
    "<p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/>"
    "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"0\" cy=\"0\"/></a:xfrm></p:grpSpPr>";

}  // namespace vantiro::service::pptx

/*
 * Builds the XML of the parts that surround the slides in a PowerPoint package, each as one string
 * put together from fixed markup and a few values. The parts refer to one another by relationship
 * id and by path, and nothing here checks those references. Ids come from the position of an entry
 * in a relationship list, so the order of such a list is part of the format. Part names have to
 * agree with the names under which the archive stores the parts.
 */
#include "deck/package_parts.hpp"

#include "deck/presentation_xml.hpp"
#include "deck/xml_text.hpp"

namespace vantiro::service::pptx {
namespace {

// Put before the short type names, so "theme" becomes the full relationship type that readers
// compare against.
constexpr char kRelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

}  // namespace

// Ids are numbered by position from rId1, so inserting or reordering entries changes which part an
// r:id elsewhere points at. Types and targets are written without escaping; callers pass text that
// is already valid inside an XML attribute.
std::string relationships_xml(const Relationships& type_target) {
  std::string xml = std::string(kXmlHead) +
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                    "relationships\">";
  int id = 1;
  for (const auto& [type, target] : type_target) {
    // Core properties have a type outside the office document's namespace, so that one is passed
    // as a full address and kept whole.
    std::string full_type = type.find("://") == std::string::npos ? kRelNs + type : type;
    xml += "<Relationship Id=\"rId" + std::to_string(id++) + "\" Type=\"" + full_type +
           "\" Target=\"" + target + "\"/>";
  }
  return xml + "</Relationships>";
}

// A part is typed by its extension unless an override names it. Pictures and .rels parts are
// covered by their defaults, while "xml" alone says nothing about a part's role, so the XML parts
// are listed one by one. A new XML part in the archive needs its line here too.
std::string content_types_xml(const std::vector<DeckSlide>& slides) {
  std::string types =
      std::string(kXmlHead) +
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package."
      "relationships+xml\"/><Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Default Extension=\"png\" ContentType=\"image/png\"/>";
  const std::string pml = "application/vnd.openxmlformats-officedocument.presentationml.";
  auto override_part = [&](const std::string& part, const std::string& type) {
    types += "<Override PartName=\"" + part + "\" ContentType=\"" + type + "\"/>";
  };
  override_part("/ppt/presentation.xml", pml + "presentation.main+xml");
  override_part("/ppt/slideMasters/slideMaster1.xml", pml + "slideMaster+xml");
  override_part("/ppt/slideLayouts/slideLayout1.xml", pml + "slideLayout+xml");
  override_part("/ppt/notesMasters/notesMaster1.xml", pml + "notesMaster+xml");
  override_part("/ppt/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml");
  override_part("/ppt/theme/theme2.xml", "application/vnd.openxmlformats-officedocument.theme+xml");
  override_part("/ppt/presProps.xml", pml + "presProps+xml");
  override_part("/ppt/viewProps.xml", pml + "viewProps+xml");
  override_part("/ppt/tableStyles.xml", pml + "tableStyles+xml");
  override_part("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
  override_part("/docProps/app.xml",
                "application/vnd.openxmlformats-officedocument.extended-properties+xml");
  // Parts are numbered from 1 while the vector starts at 0, hence the i - 1 below.
  for (size_t i = 1; i <= slides.size(); ++i) {
    override_part("/ppt/slides/slide" + std::to_string(i) + ".xml", pml + "slide+xml");
    // The same test decides in add_slide whether the notes part is written; if the two differed,
    // the list would name a part that is not in the archive, or leave one untyped.
    if (!slides[i - 1].notes.empty())
      override_part("/ppt/notesSlides/notesSlide" + std::to_string(i) + ".xml",
                    pml + "notesSlide+xml");
  }
  return types + "</Types>";
}

std::string package_relationships_xml() {
  return relationships_xml({{"officeDocument", "ppt/presentation.xml"},
                            {"http://schemas.openxmlformats.org/package/2006/"
                             "relationships/metadata/core-properties",
                             "docProps/core.xml"},
                            {"extended-properties", "docProps/app.xml"}});
}

// The title is free text and goes through xml_text. `created` is inserted as it stands and must
// already be a W3CDTF time, the type the element declares.
std::string core_properties_xml(const std::string& deck_title, const std::string& created) {
  return std::string(kXmlHead) +
         "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/"
         "package/2006/metadata/core-properties\" xmlns:dc=\"http://purl.org/dc/"
         "elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:title>" +
         xml_text(deck_title) +
         "</dc:title><dc:creator>Vantiro</dc:creator><dcterms:created "
         "xsi:type=\"dcterms:W3CDTF\">" +
         created + "</dcterms:created></cp:coreProperties>";
}

std::string app_properties_xml(size_t slide_count) {
  return std::string(kXmlHead) +
         "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/"
         "2006/extended-properties\"><Application>Vantiro</Application><Slides>" +
         std::to_string(slide_count) + "</Slides></Properties>";
}

namespace {

// The presentation's relationships before its slides; the slides follow from the next id.
const Relationships kPresentationParts = {{"slideMaster", "slideMasters/slideMaster1.xml"},
                                          {"notesMaster", "notesMasters/notesMaster1.xml"},
                                          {"presProps", "presProps.xml"},
                                          {"viewProps", "viewProps.xml"},
                                          {"theme", "theme/theme1.xml"},
                                          {"tableStyles", "tableStyles.xml"}};

}  // namespace

// The fixed rId1 and rId2 below are the first two entries of kPresentationParts, the slide master
// and the notes master, so those two must keep their places in that list.
std::string presentation_xml(size_t slide_count) {
  std::string slide_ids;
  // Slide ids start at 256, the lowest the format allows. With six fixed parts, slide 1 gets id
  // 256 and rId7, slide 2 gets 257 and rId8.
  for (size_t i = 1; i <= slide_count; ++i)
    slide_ids += "<p:sldId id=\"" + std::to_string(255 + i) + "\" r:id=\"rId" +
                 std::to_string(kPresentationParts.size() + i) + "\"/>";
  return std::string(kXmlHead) + "<p:presentation" + kNs +
         " saveSubsetFonts=\"1\"><p:sldMasterIdLst><p:sldMasterId "
         "id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst><p:notesMasterIdLst>"
         "<p:notesMasterId r:id=\"rId2\"/></p:notesMasterIdLst><p:sldIdLst>" +
         slide_ids + "</p:sldIdLst><p:sldSz cx=\"" + std::to_string(kSlideWidth) + "\" cy=\"" +
         std::to_string(kSlideHeight) +
         "\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/></p:presentation>";
}

// Adds the slides after the fixed parts, which gives slide i the id rId(6 + i) that
// presentation_xml writes for it. Both must be called with the same count.
std::string presentation_relationships_xml(size_t slide_count) {
  Relationships parts = kPresentationParts;
  for (size_t i = 1; i <= slide_count; ++i)
    parts.emplace_back("slide", "slides/slide" + std::to_string(i) + ".xml");
  return relationships_xml(parts);
}

std::string presentation_properties_xml() {
  return std::string(kXmlHead) + "<p:presentationPr" + kNs + "/>";
}

std::string view_properties_xml() {
  return std::string(kXmlHead) + "<p:viewPr" + kNs +
         "><p:gridSpacing cx=\"76200\" cy=\"76200\"/></p:viewPr>";
}

// The list defines no styles and just names the default one by its id.
std::string table_styles_xml() {
  return std::string(kXmlHead) +
         "<a:tblStyleLst xmlns:a=\"http://schemas.openxmlformats.org/drawingml/"
         "2006/main\" def=\"{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}\"/>";
}

// The font name is escaped, but `name` and the colours are not: colours must be plain RRGGBB
// without a "#". Headings and body text share d.font here; the design's title_font is not read.
std::string theme_xml(const DeckDesign& d, const std::string& name) {
  auto clr = [](const char* tag, const std::string& value) {
    return std::string("<a:") + tag + "><a:srgbClr val=\"" + value + "\"/></a:" + tag + ">";
  };
  std::string font = xml_escape(d.font);
  std::string fonts =
      "<a:latin typeface=\"" + font + "\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/>";
  // phClr stands for the colour of whatever uses the style, so one fill serves all of them.
  const std::string fill = "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>";
  const std::string line = "<a:ln w=\"9525\">" + fill + "</a:ln>";
  const std::string effect = "<a:effectStyle><a:effectLst/></a:effectStyle>";
  // Slots are filled by role, not by brightness: dk1 takes the text colour and lt1 the background.
  // For the dark theme dk1 is therefore the light F1F5F9 and lt1 the dark 111827, and kClrMap
  // still pairs text with tx1 and background with bg1. The fill, line, effect and background lists
  // each repeat their entry because the format requires at least three.
  return std::string(kXmlHead) +
         "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"" +
         name + "\"><a:themeElements><a:clrScheme name=\"Vantiro\">" + clr("dk1", d.text) +
         clr("lt1", d.background) + clr("dk2", "1F2937") + clr("lt2", "F3F4F6") +
         clr("accent1", d.accent) + clr("accent2", d.accent_light) + clr("accent3", "10B981") +
         clr("accent4", "F59E0B") + clr("accent5", "EF4444") + clr("accent6", "8B5CF6") +
         clr("hlink", d.accent) + clr("folHlink", d.muted) +
         "</a:clrScheme><a:fontScheme name=\"Vantiro\"><a:majorFont>" + fonts +
         "</a:majorFont><a:minorFont>" + fonts +
         "</a:minorFont></a:fontScheme><a:fmtScheme name=\"Vantiro\"><a:fillStyleLst>" + fill +
         fill + fill + "</a:fillStyleLst><a:lnStyleLst>" + line + line + line +
         "</a:lnStyleLst><a:effectStyleLst>" + effect + effect + effect +
         "</a:effectStyleLst><a:bgFillStyleLst>" + fill + fill + fill +
         "</a:bgFillStyleLst></a:fmtScheme></a:themeElements><a:objectDefaults/>"
         "<a:extraClrSchemeLst/></a:theme>";
}

namespace {

// Shared by the slide master and the notes master, so both resolve bg1 and tx1 alike, each against
// its own theme.
const char* kClrMap =
    "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" "
    "accent2=\"accent2\" accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" "
    "accent6=\"accent6\" hlink=\"hlink\" folHlink=\"folHlink\"/>";

}  // namespace

// The master draws no shapes and only sets the background: idx 1001 picks the theme's first
// background fill, which bg1 colours through lt1 with the design's background. Its rId1 must be
// the layout, so the layout comes first in the master's relationships. The layout's id is one
// above the master's 2147483648, as the two share one range and may not collide.
std::string slide_master_xml() {
  return std::string(kXmlHead) + "<p:sldMaster" + kNs +
         "><p:cSld><p:bg><p:bgRef idx=\"1001\"><a:schemeClr val=\"bg1\"/></p:bgRef></p:bg>"
         "<p:spTree>" +
         kGroupHeader + "</p:spTree></p:cSld>" + kClrMap +
         "<p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/></p:sldLayoutIdLst>"
         "<p:txStyles><p:titleStyle/><p:bodyStyle/><p:otherStyle/></p:txStyles></p:sldMaster>";
}

// An empty layout that takes over the master's colour mapping; it adds nothing of its own to a
// slide.
std::string slide_layout_xml() {
  return std::string(kXmlHead) + "<p:sldLayout" + kNs +
         " type=\"blank\" preserve=\"1\"><p:cSld name=\"Blank\"><p:spTree>" + kGroupHeader +
         "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>";
}

// Both boxes are centred on the 6858000 wide notes page set in presentation_xml: the slide image
// leaves 381000 on either side of 6096000, the text 685800 on either side of 5486400. The image is
// 16:9 and ends at 4114800, above the text's start at 4400550. A change of the page size has to be
// carried over to these numbers.
std::string notes_master_xml() {
  return std::string(kXmlHead) + "<p:notesMaster" + kNs +
         "><p:cSld><p:bg><p:bgRef idx=\"1001\"><a:schemeClr val=\"bg1\"/></p:bgRef></p:bg>"
         "<p:spTree>" +
         kGroupHeader +
         "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Slide Image Placeholder 1\"/><p:cNvSpPr>"
         "<a:spLocks noGrp=\"1\" noRot=\"1\" noChangeAspect=\"1\"/></p:cNvSpPr><p:nvPr>"
         "<p:ph type=\"sldImg\" idx=\"2\"/></p:nvPr></p:nvSpPr><p:spPr><a:xfrm>"
         "<a:off x=\"381000\" y=\"685800\"/><a:ext cx=\"6096000\" cy=\"3429000\"/></a:xfrm>"
         "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:sp>"
         "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"Notes Placeholder 2\"/><p:cNvSpPr>"
         "<a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr><p:ph type=\"body\" sz=\"quarter\" "
         "idx=\"3\"/></p:nvPr></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"685800\" y=\"4400550\"/>"
         "<a:ext cx=\"5486400\" cy=\"3600450\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/>"
         "</a:prstGeom></p:spPr><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:endParaRPr "
         "lang=\"en-US\"/></a:p></p:txBody></p:sp></p:spTree></p:cSld>" +
         kClrMap + "</p:notesMaster>";
}

}  // namespace vantiro::service::pptx

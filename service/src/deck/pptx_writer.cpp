#include "deck/pptx_writer.hpp"

#include <algorithm>
#include <memory>

#include "deck/pptx_paragraph.hpp"
#include "deck/xml_text.hpp"
#include "util/files.hpp"
#include "util/zip_builder.hpp"

namespace vantiro::service {
namespace {

constexpr long long kSlideWidth = 12192000;  // 13.333 in: 16:9
constexpr long long kSlideHeight = 6858000;
constexpr long long kEmuPerInch = 914400;

constexpr char kXmlHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr char kNs[] =
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
constexpr char kRelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr char kGroupHeader[] =
    "<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
    "<p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/>"
    "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"0\" cy=\"0\"/></a:xfrm></p:grpSpPr>";

long long inches(double value) {
  return static_cast<long long>(value * kEmuPerInch);
}

struct Box {
  long long x, y, cx, cy;
};

std::string xfrm(const Box& b) {
  return "<a:xfrm><a:off x=\"" + std::to_string(b.x) + "\" y=\"" + std::to_string(b.y) +
         "\"/><a:ext cx=\"" + std::to_string(b.cx) + "\" cy=\"" + std::to_string(b.cy) +
         "\"/></a:xfrm>";
}

std::string solid(const std::string& colour) {
  return "<a:solidFill><a:srgbClr val=\"" + colour + "\"/></a:solidFill>";
}

struct Run {
  Run(std::string text_, int size, bool bold_, std::string colour_, bool bullet_ = false,
      std::string font_ = {})
      : text(std::move(text_)),
        size_pt(size),
        bold(bold_),
        colour(std::move(colour_)),
        bullet(bullet_),
        font(std::move(font_)) {}
  std::string text;
  int size_pt;
  bool bold;
  std::string colour;
  bool bullet;
  std::string font;  // empty: the design's body font
  std::string tail;  // a muted remark after the text, in a run of its own
};

class SlideXml {
 public:
  explicit SlideXml(const DeckDesign& design) : design_(design) {}

  void rect(const Box& box, const std::string& colour) {
    int id = next_id_++;
    shapes_ += "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Shape " +
               std::to_string(id) + "\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>" + xfrm(box) +
               "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>" + solid(colour) +
               "<a:ln><a:noFill/></a:ln></p:spPr></p:sp>";
  }

  // One text box; each run is its own paragraph.
  void text(const Box& box, const std::vector<Run>& paragraphs, const char* anchor = "t",
            const char* align = "l") {
    int id = next_id_++;
    shapes_ += "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"Text " +
               std::to_string(id) + "\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr>" +
               xfrm(box) +
               "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/></p:spPr>"
               "<p:txBody><a:bodyPr wrap=\"square\" lIns=\"91440\" rIns=\"91440\" anchor=\"" +
               anchor + "\"><a:normAutofit/></a:bodyPr><a:lstStyle/>";
    for (const Run& run : paragraphs) {
      shapes_ += "<a:p>" + paragraph_properties(
                               align, run.bullet ? std::optional(design_.accent) : std::nullopt);
      shapes_ += "<a:r><a:rPr lang=\"en-US\" sz=\"" + std::to_string(run.size_pt * 100) + "\"" +
                 (run.bold ? " b=\"1\"" : "") + " dirty=\"0\">" + solid(run.colour) +
                 "<a:latin typeface=\"" + xml_escape(run.font.empty() ? design_.font : run.font) +
                 "\"/></a:rPr><a:t>" + xml_text(run.text) + "</a:t></a:r>";
      if (!run.tail.empty()) {
        // Its own run, marked to keep its leading space: shown after the text but not
        // part of it for readers that take each bare run as one item.
        shapes_ += "<a:r><a:rPr lang=\"en-US\" sz=\"" + std::to_string(run.size_pt * 100) +
                   "\" i=\"1\" dirty=\"0\">" + solid(design_.muted) + "<a:latin typeface=\"" +
                   xml_escape(design_.font) + "\"/></a:rPr><a:t xml:space=\"preserve\"> " +
                   xml_text(run.tail) + "</a:t></a:r>";
      }
      shapes_ += "</a:p>";
    }
    shapes_ += "</p:txBody></p:sp>";
  }

  void picture(const Box& box, const std::string& rel_id, const std::string& name) {
    int id = next_id_++;
    shapes_ += "<p:pic><p:nvPicPr><p:cNvPr id=\"" + std::to_string(id) + "\" name=\"" +
               xml_escape(name) +
               "\"/><p:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></p:cNvPicPr><p:nvPr/>"
               "</p:nvPicPr><p:blipFill><a:blip r:embed=\"" +
               rel_id + "\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr>" +
               xfrm(box) + "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:ln w=\"9525\">" +
               solid(design_.muted) + "</a:ln></p:spPr></p:pic>";
  }

  std::string finish(const std::string& background) const {
    return std::string(kXmlHead) + "<p:sld" + kNs + "><p:cSld><p:bg><p:bgPr>" + solid(background) +
           "<a:effectLst/></p:bgPr></p:bg><p:spTree>" + kGroupHeader + shapes_ +
           "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
  }

 private:
  const DeckDesign& design_;
  std::string shapes_;
  int next_id_ = 2;
};

std::string relationships(const std::vector<std::pair<std::string, std::string>>& type_target) {
  std::string xml = std::string(kXmlHead) +
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                    "relationships\">";
  int id = 1;
  for (const auto& [type, target] : type_target) {
    std::string full_type = type.find("://") == std::string::npos ? kRelNs + type : type;
    xml += "<Relationship Id=\"rId" + std::to_string(id++) + "\" Type=\"" + full_type +
           "\" Target=\"" + target + "\"/>";
  }
  return xml + "</Relationships>";
}

std::string title_font(const DeckDesign& d) {
  return d.title_font.empty() ? d.font : d.title_font;
}

std::string title_slide(const DeckSlide& slide, const DeckDesign& d) {
  SlideXml xml(d);
  std::string text_colour = d.title_text.empty() ? d.text : d.title_text;
  if (d.accent_bar)
    xml.rect(Box{inches(0.9), inches(3.9), inches(2.0), inches(0.08)}, d.accent);
  xml.text(Box{inches(0.9), inches(2.2), inches(11.5), inches(1.6)},
           {Run{slide.title, d.title_size_pt + 8, true, text_colour, false, title_font(d)}}, "b",
           d.title_centered ? "ctr" : "l");
  std::vector<Run> lines;
  if (!slide.subtitle.empty())
    lines.push_back(Run{slide.subtitle, 18, false, text_colour});
  for (const auto& bullet : slide.bullets)
    lines.push_back(Run{bullet, 16, false, text_colour});
  if (!lines.empty())
    xml.text(Box{inches(0.9), inches(4.0), inches(11.5), inches(2.4)}, lines, "t",
             d.title_centered ? "ctr" : "l");
  return xml.finish(d.title_background.empty() ? d.background : d.title_background);
}

// Shapes without text may come before the title: readers take the first text run as the
// slide's title, whatever shape it is in.
void add_title(SlideXml& xml, const DeckSlide& slide, const DeckDesign& d) {
  const char* align = d.title_centered ? "ctr" : "l";
  if (d.side_stripe)
    xml.rect(Box{0, 0, inches(0.22), kSlideHeight}, d.accent);
  if (d.title_band) {
    xml.rect(Box{0, 0, kSlideWidth, inches(1.25)}, d.accent);
    xml.text(Box{inches(0.6), 0, inches(12.1), inches(1.25)},
             {Run{slide.title, d.title_size_pt, true, "FFFFFF", false, title_font(d)}}, "ctr",
             align);
    return;
  }
  if (d.accent_bar)
    xml.rect(Box{inches(0.7), inches(1.3), inches(1.2), inches(0.06)}, d.accent);
  xml.text(Box{inches(0.6), inches(0.35), inches(12.1), inches(0.95)},
           {Run{slide.title, d.title_size_pt, true,
                d.title_colour.empty() ? d.text : d.title_colour, false, title_font(d)}},
           "ctr", align);
}

std::string bullets_slide(const DeckSlide& slide, const DeckDesign& d) {
  SlideXml xml(d);
  add_title(xml, slide, d);
  std::vector<Run> lines;
  for (size_t i = 0; i < slide.bullets.size(); ++i) {
    lines.push_back(Run{slide.bullets[i], 20, false, d.text, true});
    if (i < slide.bullet_tails.size())
      lines.back().tail = slide.bullet_tails[i];
  }
  if (!lines.empty())
    xml.text(Box{inches(0.8), inches(1.6), inches(11.7), inches(5.4)}, lines);
  return xml.finish(d.background);
}

std::string picture_slide(const DeckSlide& slide, const DeckDesign& d, int slide_number) {
  SlideXml xml(d);
  add_title(xml, slide, d);
  double ratio = slide.picture.height > 0
                     ? static_cast<double>(slide.picture.width) / slide.picture.height
                     : 16.0 / 9.0;
  auto fit = [&](double area_w, double area_h) {
    double w = area_w, h = area_w / ratio;
    if (h > area_h) {
      h = area_h;
      w = area_h * ratio;
    }
    return std::pair{w, h};
  };
  const double area_y = 1.55;
  if (!slide.bullets.empty()) {
    // The screen's lines as real text on the left, its picture beside them.
    // A narrow column: long lists get smaller type so that they stay on the slide.
    size_t words = 0;
    for (const auto& bullet : slide.bullets)
      words += static_cast<size_t>(std::count(bullet.begin(), bullet.end(), ' ')) + 1;
    int size = words > 90 ? 12 : words > 60 ? 14 : words > 40 ? 16 : 18;
    std::vector<Run> lines;
    for (const auto& bullet : slide.bullets)
      lines.push_back(Run{bullet, size, false, d.text, true});
    xml.text(Box{inches(0.6), inches(area_y + 0.1), inches(5.6), inches(5.4)}, lines);
    auto [w, h] = fit(6.5, 5.4);
    xml.picture(Box{inches(6.4), inches(area_y + 0.2), inches(w), inches(h)}, "rId2",
                "Screen " + std::to_string(slide_number));
    return xml.finish(d.background);
  }
  std::vector<Run> lines;
  if (!slide.subtitle.empty())
    lines.push_back(Run{slide.subtitle, 14, false, d.muted});
  // Fit the picture into the area under the title, keeping its proportions.
  const double area_x = 0.6, area_w = 12.13, area_h = lines.empty() ? 5.6 : 5.0;
  auto [w, h] = fit(area_w, area_h);
  xml.picture(Box{inches(area_x + (area_w - w) / 2), inches(area_y), inches(w), inches(h)}, "rId2",
              "Screen " + std::to_string(slide_number));
  if (!lines.empty())
    xml.text(Box{inches(0.6), inches(area_y + h + 0.1), inches(12.1), inches(0.8)}, lines);
  return xml.finish(d.background);
}

std::string notes_slide(const std::string& notes) {
  std::string paragraphs;
  size_t start = 0;
  while (start <= notes.size()) {
    size_t end = notes.find('\n', start);
    std::string line = notes.substr(start, end == std::string::npos ? end : end - start);
    paragraphs += "<a:p><a:r><a:rPr lang=\"en-US\" dirty=\"0\"/><a:t>" + xml_text(line) +
                  "</a:t></a:r></a:p>";
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return std::string(kXmlHead) + "<p:notes" + kNs + "><p:cSld><p:spTree>" + kGroupHeader +
         "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Slide Image Placeholder 1\"/><p:cNvSpPr>"
         "<a:spLocks noGrp=\"1\" noRot=\"1\" noChangeAspect=\"1\"/></p:cNvSpPr><p:nvPr>"
         "<p:ph type=\"sldImg\"/></p:nvPr></p:nvSpPr><p:spPr/></p:sp>"
         "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"Notes Placeholder 2\"/><p:cNvSpPr>"
         "<a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr><p:ph type=\"body\" idx=\"1\"/></p:nvPr>"
         "</p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/>" +
         paragraphs +
         "</p:txBody></p:sp></p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/>"
         "</p:clrMapOvr></p:notes>";
}

std::string theme(const DeckDesign& d, const std::string& name) {
  auto clr = [](const char* tag, const std::string& value) {
    return std::string("<a:") + tag + "><a:srgbClr val=\"" + value + "\"/></a:" + tag + ">";
  };
  std::string font = xml_escape(d.font);
  std::string fonts =
      "<a:latin typeface=\"" + font + "\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/>";
  const std::string fill = "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>";
  const std::string line = "<a:ln w=\"9525\">" + fill + "</a:ln>";
  const std::string effect = "<a:effectStyle><a:effectLst/></a:effectStyle>";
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

const char* kClrMap =
    "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" "
    "accent2=\"accent2\" accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" "
    "accent6=\"accent6\" hlink=\"hlink\" folHlink=\"folHlink\"/>";

std::string slide_master() {
  return std::string(kXmlHead) + "<p:sldMaster" + kNs +
         "><p:cSld><p:bg><p:bgRef idx=\"1001\"><a:schemeClr val=\"bg1\"/></p:bgRef></p:bg>"
         "<p:spTree>" +
         kGroupHeader + "</p:spTree></p:cSld>" + kClrMap +
         "<p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/></p:sldLayoutIdLst>"
         "<p:txStyles><p:titleStyle/><p:bodyStyle/><p:otherStyle/></p:txStyles></p:sldMaster>";
}

std::string slide_layout() {
  return std::string(kXmlHead) + "<p:sldLayout" + kNs +
         " type=\"blank\" preserve=\"1\"><p:cSld name=\"Blank\"><p:spTree>" + kGroupHeader +
         "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>";
}

std::string notes_master() {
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

}  // namespace

Result<std::string> write_pptx(const std::vector<DeckSlide>& slides, const DeckDesign& design,
                               const std::string& deck_title) {
  if (slides.empty())
    return make_error("a deck needs at least one slide");
  ZipBuilder zip;
  if (!zip.valid())
    return make_error("cannot create the deck archive");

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
  for (size_t i = 1; i <= slides.size(); ++i) {
    override_part("/ppt/slides/slide" + std::to_string(i) + ".xml", pml + "slide+xml");
    if (!slides[i - 1].notes.empty())
      override_part("/ppt/notesSlides/notesSlide" + std::to_string(i) + ".xml",
                    pml + "notesSlide+xml");
  }
  types += "</Types>";

  bool ok = zip.add("[Content_Types].xml", types);
  ok =
      ok && zip.add("_rels/.rels", relationships({{"officeDocument", "ppt/presentation.xml"},
                                                  {"http://schemas.openxmlformats.org/package/2006/"
                                                   "relationships/metadata/core-properties",
                                                   "docProps/core.xml"},
                                                  {"extended-properties", "docProps/app.xml"}}));
  std::string now = utc_timestamp();
  ok = ok && zip.add("docProps/core.xml",
                     std::string(kXmlHead) +
                         "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/"
                         "package/2006/metadata/core-properties\" xmlns:dc=\"http://purl.org/dc/"
                         "elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
                         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:title>" +
                         xml_text(deck_title) +
                         "</dc:title><dc:creator>Vantiro</dc:creator><dcterms:created "
                         "xsi:type=\"dcterms:W3CDTF\">" +
                         now + "</dcterms:created></cp:coreProperties>");
  ok = ok && zip.add("docProps/app.xml",
                     std::string(kXmlHead) +
                         "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/"
                         "2006/extended-properties\"><Application>Vantiro</Application><Slides>" +
                         std::to_string(slides.size()) + "</Slides></Properties>");

  std::string slide_ids;
  std::vector<std::pair<std::string, std::string>> pres_rels = {
      {"slideMaster", "slideMasters/slideMaster1.xml"},
      {"notesMaster", "notesMasters/notesMaster1.xml"},
      {"presProps", "presProps.xml"},
      {"viewProps", "viewProps.xml"},
      {"theme", "theme/theme1.xml"},
      {"tableStyles", "tableStyles.xml"}};
  for (size_t i = 1; i <= slides.size(); ++i) {
    slide_ids += "<p:sldId id=\"" + std::to_string(255 + i) + "\" r:id=\"rId" +
                 std::to_string(pres_rels.size() + 1) + "\"/>";
    pres_rels.emplace_back("slide", "slides/slide" + std::to_string(i) + ".xml");
  }
  ok = ok && zip.add("ppt/presentation.xml",
                     std::string(kXmlHead) + "<p:presentation" + kNs +
                         " saveSubsetFonts=\"1\"><p:sldMasterIdLst><p:sldMasterId "
                         "id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst><p:notesMasterIdLst>"
                         "<p:notesMasterId r:id=\"rId2\"/></p:notesMasterIdLst><p:sldIdLst>" +
                         slide_ids + "</p:sldIdLst><p:sldSz cx=\"" + std::to_string(kSlideWidth) +
                         "\" cy=\"" + std::to_string(kSlideHeight) +
                         "\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/></p:presentation>");
  ok = ok && zip.add("ppt/_rels/presentation.xml.rels", relationships(pres_rels));
  ok = ok && zip.add("ppt/presProps.xml", std::string(kXmlHead) + "<p:presentationPr" + kNs + "/>");
  ok = ok &&
       zip.add("ppt/viewProps.xml", std::string(kXmlHead) + "<p:viewPr" + kNs +
                                        "><p:gridSpacing cx=\"76200\" cy=\"76200\"/></p:viewPr>");
  ok = ok && zip.add("ppt/tableStyles.xml",
                     std::string(kXmlHead) +
                         "<a:tblStyleLst xmlns:a=\"http://schemas.openxmlformats.org/drawingml/"
                         "2006/main\" def=\"{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}\"/>");
  ok = ok && zip.add("ppt/theme/theme1.xml", theme(design, "Vantiro"));
  ok = ok && zip.add("ppt/theme/theme2.xml", theme(DeckDesign{}, "Vantiro Notes"));
  ok = ok && zip.add("ppt/slideMasters/slideMaster1.xml", slide_master());
  ok = ok && zip.add("ppt/slideMasters/_rels/slideMaster1.xml.rels",
                     relationships({{"slideLayout", "../slideLayouts/slideLayout1.xml"},
                                    {"theme", "../theme/theme1.xml"}}));
  ok = ok && zip.add("ppt/slideLayouts/slideLayout1.xml", slide_layout());
  ok = ok && zip.add("ppt/slideLayouts/_rels/slideLayout1.xml.rels",
                     relationships({{"slideMaster", "../slideMasters/slideMaster1.xml"}}));
  ok = ok && zip.add("ppt/notesMasters/notesMaster1.xml", notes_master());
  ok = ok && zip.add("ppt/notesMasters/_rels/notesMaster1.xml.rels",
                     relationships({{"theme", "../theme/theme2.xml"}}));

  int picture_count = 0;
  for (size_t i = 0; ok && i < slides.size(); ++i) {
    const DeckSlide& slide = slides[i];
    std::string n = std::to_string(i + 1);
    std::vector<std::pair<std::string, std::string>> rels = {
        {"slideLayout", "../slideLayouts/slideLayout1.xml"}};
    std::string xml;
    switch (slide.kind) {
      case DeckSlide::Kind::kTitle:
        xml = title_slide(slide, design);
        break;
      case DeckSlide::Kind::kBullets:
        xml = bullets_slide(slide, design);
        break;
      case DeckSlide::Kind::kPicture: {
        std::string media = "image" + std::to_string(++picture_count) + ".png";
        rels.emplace_back("image", "../media/" + media);
        // PNG is compressed already.
        ok = ok && zip.add("ppt/media/" + media, slide.picture.png, false);
        xml = picture_slide(slide, design, picture_count);
        break;
      }
    }
    if (!slide.notes.empty()) {
      // Each slide's notes share its number: readers pair them by position.
      rels.emplace_back("notesSlide", "../notesSlides/notesSlide" + n + ".xml");
      ok = ok && zip.add("ppt/notesSlides/notesSlide" + n + ".xml", notes_slide(slide.notes));
      ok = ok && zip.add("ppt/notesSlides/_rels/notesSlide" + n + ".xml.rels",
                         relationships({{"notesMaster", "../notesMasters/notesMaster1.xml"},
                                        {"slide", "../slides/slide" + n + ".xml"}}));
    }
    ok = ok && zip.add("ppt/slides/slide" + n + ".xml", xml);
    ok = ok && zip.add("ppt/slides/_rels/slide" + n + ".xml.rels", relationships(rels));
  }
  if (!ok)
    return make_error("cannot write the deck archive");
  return zip.finish();
}

}  // namespace vantiro::service

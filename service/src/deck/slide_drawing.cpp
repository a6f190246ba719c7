/*
 * Builds slide and notes XML by joining strings. slide_xml() picks a builder by the slide's kind;
 * the builder places boxes, measured in inches from the top left corner, on a SlideXml, which
 * collects the shapes until finish() wraps them in the slide element. Shapes are written in call
 * order, which decides both what covers what and which text run comes first, so the title must be
 * added before any other text.
 */
#include "deck/slide_drawing.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "deck/pptx_paragraph.hpp"
#include "deck/presentation_xml.hpp"
#include "deck/xml_text.hpp"

namespace vantiro::service::pptx {
namespace {

// DrawingML positions are whole EMU, so 0.5 in becomes 457200 and any fraction of a unit is cut
// off.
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

// The colour goes into the attribute unescaped, so it must be the bare six hex digits, without a
// "#".
std::string solid(const std::string& colour) {
  return "<a:solidFill><a:srgbClr val=\"" + colour + "\"/></a:solidFill>";
}

struct Run {
  // The constructor leaves `tail` out, so a caller that wants one sets it on the finished run, as
  // bullets_slide() does.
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

  // Writes no text body, which is what lets add_title() put a rectangle before the title.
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
      // Only bullet runs pass the accent colour; the others pass nullopt, so one box can hold both
      // sorts of paragraph.
      shapes_ += "<a:p>" + paragraph_properties(
                               align, run.bullet ? std::optional(design_.accent) : std::nullopt);
      // Sizes are in hundredths of a point: 20 pt is written as 2000.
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

  // The image is stretched to fill the box, so the caller must pass a box that already has the
  // picture's proportions. `rel_id` has to match a relationship of the slide part, or the picture
  // cannot be found.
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

  // The background has to come before the shape tree, as the schema fixes the order of these
  // elements. Nothing is reset here: one SlideXml makes one slide.
  std::string finish(const std::string& background) const {
    return std::string(kXmlHead) + "<p:sld" + kNs + "><p:cSld><p:bg><p:bgPr>" + solid(background) +
           "<a:effectLst/></p:bgPr></p:bg><p:spTree>" + kGroupHeader + shapes_ +
           "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
  }

 private:
  // Held by reference, so the design must outlive this object.
  const DeckDesign& design_;
  std::string shapes_;
  // Id 1 belongs to the group in kGroupHeader, and ids must differ within a slide.
  int next_id_ = 2;
};

std::string title_font(const DeckDesign& d) {
  return d.title_font.empty() ? d.font : d.title_font;
}

std::string title_slide(const DeckSlide& slide, const DeckDesign& d) {
  SlideXml xml(d);
  std::string text_colour = d.title_text.empty() ? d.text : d.title_text;
  // The bar fills part of the gap between the two text boxes: the title's ends at 3.8 in, the bar
  // runs from 3.9 to 3.98, and the lines below start at 4.0.
  if (d.accent_bar)
    xml.rect(Box{inches(0.9), inches(3.9), inches(2.0), inches(0.08)}, d.accent);
  // Eight points larger than on other slides, so 32 becomes 40. The text is anchored to the bottom
  // of its box, so a title of two lines grows upwards, away from the bar.
  xml.text(Box{inches(0.9), inches(2.2), inches(11.5), inches(1.6)},
           {Run{slide.title, d.title_size_pt + 8, true, text_colour, false, title_font(d)}}, "b",
           d.title_centered ? "ctr" : "l");
  // Subtitle and bullets share one box as plain paragraphs, without bullet marks. An empty list
  // writes no box at all.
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
  // The band replaces the plain heading: the title is white whatever `title_colour` says, and the
  // return skips the accent bar.
  if (d.title_band) {
    xml.rect(Box{0, 0, kSlideWidth, inches(1.25)}, d.accent);
    xml.text(Box{inches(0.6), 0, inches(12.1), inches(1.25)},
             {Run{slide.title, d.title_size_pt, true, "FFFFFF", false, title_font(d)}}, "ctr",
             align);
    return;
  }
  // Starts where the title box ends, 0.35 + 0.95 = 1.3 in, and is over at 1.36, above the content
  // of both slide kinds that use it.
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
    // The list of tails may be shorter than the bullets; the bullets past its end get none.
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
  // Without a usable height the picture is taken as 16:9, which also avoids a division by zero.
  double ratio = slide.picture.height > 0
                     ? static_cast<double>(slide.picture.width) / slide.picture.height
                     : 16.0 / 9.0;
  // Takes the full width first and falls back to the full height when that is too tall. At
  // 1920x1080, an area of 12.13 by 5.6 would need a height of 6.82, so the result is about 9.96 by
  // 5.6; an area of 6.5 by 5.4 keeps its width and gets a height of 3.66.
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
    // Words are estimated as spaces plus one for each bullet, so an empty bullet still counts as
    // one.
    for (const auto& bullet : slide.bullets)
      words += static_cast<size_t>(std::count(bullet.begin(), bullet.end(), ' ')) + 1;
    // The limits themselves belong to the larger size: 40 words give 18 pt, 41 give 16, 61 give 14
    // and 91 give 12.
    int size = words > 90 ? 12 : words > 60 ? 14 : words > 40 ? 16 : 18;
    std::vector<Run> lines;
    for (const auto& bullet : slide.bullets)
      lines.push_back(Run{bullet, size, false, d.text, true});
    // The column ends at 0.6 + 5.6 = 6.2 in and the picture starts at 6.4, reaching 12.9 at most
    // on a slide 13.333 in wide.
    xml.text(Box{inches(0.6), inches(area_y + 0.1), inches(5.6), inches(5.4)}, lines);
    auto [w, h] = fit(6.5, 5.4);
    xml.picture(Box{inches(6.4), inches(area_y + 0.2), inches(w), inches(h)}, "rId2",
                "Screen " + std::to_string(slide_number));
    return xml.finish(d.background);
  }
  // Only slides without bullets get here; their subtitle becomes a caption under the picture.
  std::vector<Run> lines;
  if (!slide.subtitle.empty())
    lines.push_back(Run{slide.subtitle, 14, false, d.muted});
  // Fit the picture into the area under the title, keeping its proportions.
  const double area_x = 0.6, area_w = 12.13, area_h = lines.empty() ? 5.6 : 5.0;
  auto [w, h] = fit(area_w, area_h);
  // Centred across the area: a picture 9.96 in wide starts at about 1.69. With a caption the
  // height is held to 5.0, so the picture ends by 6.55 and the caption box by 7.45, inside the
  // slide's 7.5 in.
  xml.picture(Box{inches(area_x + (area_w - w) / 2), inches(area_y), inches(w), inches(h)}, "rId2",
              "Screen " + std::to_string(slide_number));
  if (!lines.empty())
    xml.text(Box{inches(0.6), inches(area_y + h + 0.1), inches(12.1), inches(0.8)}, lines);
  return xml.finish(d.background);
}

}  // namespace

std::string notes_slide_xml(const std::string& notes) {
  std::string paragraphs;
  size_t start = 0;
  // The test is <= so that empty notes still give one empty paragraph, and a closing newline gives
  // a last empty one: "a\n" makes two paragraphs.
  while (start <= notes.size()) {
    size_t end = notes.find('\n', start);
    // On the last line npos is passed on as the count, which takes the rest of the string.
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

// `picture_number` is used for picture slides only; the other kinds ignore it.
std::string slide_xml(const DeckSlide& slide, const DeckDesign& design, int picture_number) {
  switch (slide.kind) {
    case DeckSlide::Kind::kTitle:
      return title_slide(slide, design);
    case DeckSlide::Kind::kBullets:
      return bullets_slide(slide, design);
    case DeckSlide::Kind::kPicture:
      return picture_slide(slide, design, picture_number);
  }
  // Reached only by a value outside the three kinds, which gives an empty string instead of a
  // slide part.
  return {};
}

}  // namespace vantiro::service::pptx

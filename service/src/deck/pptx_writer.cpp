/*
 * Writes a deck as a .pptx archive held in a string. write_pptx first adds the parts that exist
 * once per deck, then each slide with its picture, notes and relationships, and asks for the
 * result at the end. The archive object remembers a failed add, so the steps in between need no
 * checks. A running picture count, shared by the slides, names the media files.
 */
#include "deck/pptx_writer.hpp"

#include "deck/package_parts.hpp"
#include "deck/slide_drawing.hpp"
#include "util/files.hpp"
#include "util/zip_builder.hpp"

namespace vantiro::service {
namespace {

// Adds parts until one fails and skips the rest, so that the deck is written as one
// sequence of adds with one check at the end.
class DeckArchive {
 public:
  bool valid() const { return zip_.valid(); }

  // Once an add has failed, later calls do nothing, and ok_ is not set back to true.
  void add(const std::string& name, std::string bytes, bool compress = true) {
    if (ok_)
      ok_ = zip_.add(name, std::move(bytes), compress);
  }

  // A failed add is reported here without finishing the archive, so a package with parts left out
  // is not returned.
  Result<std::string> finish() {
    if (!ok_)
      return make_error("cannot write the deck archive");
    return zip_.finish();
  }

 private:
  ZipBuilder zip_;
  bool ok_ = true;
};

// Paths must match those in content_types_xml. Relationship targets are relative to the folder of
// the part that owns them: "../theme/theme1.xml" seen from ppt/slideMasters is
// ppt/theme/theme1.xml.
void add_package(DeckArchive& archive, const std::vector<DeckSlide>& slides,
                 const DeckDesign& design, const std::string& deck_title) {
  using namespace pptx;
  archive.add("[Content_Types].xml", content_types_xml(slides));
  archive.add("_rels/.rels", package_relationships_xml());
  archive.add("docProps/core.xml", core_properties_xml(deck_title, utc_timestamp()));
  archive.add("docProps/app.xml", app_properties_xml(slides.size()));
  archive.add("ppt/presentation.xml", presentation_xml(slides.size()));
  archive.add("ppt/_rels/presentation.xml.rels", presentation_relationships_xml(slides.size()));
  archive.add("ppt/presProps.xml", presentation_properties_xml());
  archive.add("ppt/viewProps.xml", view_properties_xml());
  archive.add("ppt/tableStyles.xml", table_styles_xml());
  archive.add("ppt/theme/theme1.xml", theme_xml(design, "Vantiro"));
  // The notes master has a theme of its own, built from a default design, so the deck's colours
  // and font do not reach the notes pages.
  archive.add("ppt/theme/theme2.xml", theme_xml(DeckDesign{}, "Vantiro Notes"));
  archive.add("ppt/slideMasters/slideMaster1.xml", slide_master_xml());
  archive.add("ppt/slideMasters/_rels/slideMaster1.xml.rels",
              relationships_xml({{"slideLayout", "../slideLayouts/slideLayout1.xml"},
                                 {"theme", "../theme/theme1.xml"}}));
  archive.add("ppt/slideLayouts/slideLayout1.xml", slide_layout_xml());
  archive.add("ppt/slideLayouts/_rels/slideLayout1.xml.rels",
              relationships_xml({{"slideMaster", "../slideMasters/slideMaster1.xml"}}));
  archive.add("ppt/notesMasters/notesMaster1.xml", notes_master_xml());
  archive.add("ppt/notesMasters/_rels/notesMaster1.xml.rels",
              relationships_xml({{"theme", "../theme/theme2.xml"}}));
}

// The slide's part, its picture and its notes. `picture_count` counts the deck's pictures
// so far; a picture slide adds its own.
void add_slide(DeckArchive& archive, const DeckSlide& slide, size_t index, const DeckDesign& design,
               int& picture_count) {
  using namespace pptx;
  const std::string n = std::to_string(index + 1);
  // The layout takes rId1, so a picture is rId2 whenever there is one. Notes come last and get
  // rId3 after a picture, otherwise rId2; adding an entry before the picture would shift its id.
  Relationships rels = {{"slideLayout", "../slideLayouts/slideLayout1.xml"}};
  if (slide.kind == DeckSlide::Kind::kPicture) {
    // Counted up before use, so numbering starts at image1.png and follows pictures, not slides:
    // if slides 2 and 4 have pictures, they get image1 and image2.
    std::string media = "image" + std::to_string(++picture_count) + ".png";
    rels.emplace_back("image", "../media/" + media);
    // PNG is compressed already.
    archive.add("ppt/media/" + media, slide.picture.png, false);
  }
  if (!slide.notes.empty()) {
    // Each slide's notes share its number: readers pair them by position.
    rels.emplace_back("notesSlide", "../notesSlides/notesSlide" + n + ".xml");
    archive.add("ppt/notesSlides/notesSlide" + n + ".xml", notes_slide_xml(slide.notes));
    // The link runs both ways: the slide names its notes, and the notes name the slide.
    archive.add("ppt/notesSlides/_rels/notesSlide" + n + ".xml.rels",
                relationships_xml({{"notesMaster", "../notesMasters/notesMaster1.xml"},
                                   {"slide", "../slides/slide" + n + ".xml"}}));
  }
  // Must follow the picture step, so that for a picture slide picture_count is already the number
  // of its own image.
  archive.add("ppt/slides/slide" + n + ".xml", slide_xml(slide, design, picture_count));
  // Written last, when the list holds all of the slide's relationships.
  archive.add("ppt/slides/_rels/slide" + n + ".xml.rels", relationships_xml(rels));
}

}  // namespace

Result<std::string> write_pptx(const std::vector<DeckSlide>& slides, const DeckDesign& design,
                               const std::string& deck_title) {
  if (slides.empty())
    return make_error("a deck needs at least one slide");
  DeckArchive archive;
  if (!archive.valid())
    return make_error("cannot create the deck archive");
  add_package(archive, slides, design, deck_title);
  int picture_count = 0;
  for (size_t i = 0; i < slides.size(); ++i)
    add_slide(archive, slides[i], i, design, picture_count);
  return archive.finish();
}

}  // namespace vantiro::service

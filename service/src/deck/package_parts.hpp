#pragma once
// The package around a deck's slides: content types, relationship parts, the
// presentation part, document properties, the theme, the one master and layout, the notes
// master. Pure; any thread.
#include <string>
#include <utility>
#include <vector>

#include "deck/pptx_writer.hpp"

namespace vantiro::service::pptx {

// (type, target) pairs; a type without "://" is one of the office document's
// relationship types. Ids are "rId1", "rId2", ... in order.
using Relationships = std::vector<std::pair<std::string, std::string>>;
std::string relationships_xml(const Relationships& type_target);

// [Content_Types].xml for the deck's slides (a notes part for each slide with notes).
std::string content_types_xml(const std::vector<DeckSlide>& slides);
// _rels/.rels: the presentation and the document properties.
std::string package_relationships_xml();
std::string core_properties_xml(const std::string& deck_title, const std::string& created);
std::string app_properties_xml(size_t slide_count);
// ppt/presentation.xml and its relationships: the parts below, then the slides in order.
std::string presentation_xml(size_t slide_count);
std::string presentation_relationships_xml(size_t slide_count);
std::string presentation_properties_xml();
std::string view_properties_xml();
std::string table_styles_xml();
std::string theme_xml(const DeckDesign& design, const std::string& name);
std::string slide_master_xml();
std::string slide_layout_xml();
std::string notes_master_xml();

}  // namespace vantiro::service::pptx

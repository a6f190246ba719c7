#include "deck_check/relationship_check.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <optional>
#include <string_view>

#include <expat.h>

#include "deck_check/deck_refusals.hpp"
#include "deck_check/expat_parser.hpp"
#include "deck_check/xml_names.hpp"
#include "util/text.hpp"

namespace vantiro::service {
namespace {

using xml_names::kNamespaceSeparator;
using xml_names::local_name;
using xml_names::lower_case;
using xml_names::trimmed;

constexpr std::array<std::string_view, 2> kHyperlinkTypes = {
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink",
    "http://purl.oclc.org/ooxml/officeDocument/relationships/hyperlink"};

const std::string kOutside(kTakesFromOutside);
const std::string kDamaged = "The file is not a PPTX deck (a relationships part is damaged).";

// The parser names an attribute in no namespace without a separator; a prefixed one
// carries its namespace ("uri\x01local").
bool in_no_namespace(std::string_view name) {
  return name.find(kNamespaceSeparator) == std::string_view::npos;
}

// "file:", "http:", "smb:"...: a target that names a location of its own, whatever its
// mode says.
bool has_scheme(std::string_view target) {
  auto colon = target.find(':');
  if (colon == std::string_view::npos || colon == 0)
    return false;
  if (!std::isalpha(static_cast<unsigned char>(target[0])))
    return false;
  return std::all_of(
      target.begin(), target.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
      });
}

}  // namespace

struct RelationshipCheck::Parser {
  ExpatParser xml;
  std::optional<std::string> refusal;

  void refuse(const std::string& why) {
    if (!refusal)
      refusal = why;
    XML_StopParser(xml.get(), XML_FALSE);
  }

  void on_element(const char* name, const char** attributes) {
    if (local_name(name) != "relationship")
      return;
    // The package format defines these attributes in no namespace, once each. A copy in
    // another spelling or namespace is what a reader might take instead of the one checked
    // here, so such a part is not read at all.
    std::optional<std::string_view> type, target, mode;
    for (size_t i = 0; attributes[i] != nullptr; i += 2) {
      std::string_view qualified = attributes[i];
      std::string attribute = local_name(qualified);
      std::optional<std::string_view>* slot = attribute == "type"         ? &type
                                              : attribute == "target"     ? &target
                                              : attribute == "targetmode" ? &mode
                                                                          : nullptr;
      if (slot == nullptr)
        continue;
      if (!in_no_namespace(qualified) || slot->has_value()) {
        refuse(kDamaged);
        return;
      }
      *slot = trimmed(attributes[i + 1]);
    }
    bool hyperlink = std::find(kHyperlinkTypes.begin(), kHyperlinkTypes.end(), type.value_or("")) !=
                     kHyperlinkTypes.end();
    bool outside =
        equals_ignoring_case(mode.value_or(""), "external") || has_scheme(target.value_or(""));
    if (outside && !hyperlink)
      refuse(kOutside);
  }
};

namespace {

void XMLCALL start_element(void* data, const XML_Char* name, const XML_Char** attributes) {
  static_cast<RelationshipCheck::Parser*>(data)->on_element(name, attributes);
}

// A relationships part has no use for a document type; refusing it keeps entity
// definitions (and their expansion) out altogether.
void XMLCALL start_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  static_cast<RelationshipCheck::Parser*>(data)->refuse(kDamaged);
}

}  // namespace

RelationshipCheck::RelationshipCheck() : parser_(std::make_unique<Parser>()) {
  parser_->xml.reset(XML_ParserCreateNS(nullptr, kNamespaceSeparator));
  if (!parser_->xml) {
    parser_->refusal = "The deck could not be checked.";
    return;
  }
  XML_SetUserData(parser_->xml.get(), parser_.get());
  XML_SetStartElementHandler(parser_->xml.get(), start_element);
  XML_SetStartDoctypeDeclHandler(parser_->xml.get(), start_doctype);
}

RelationshipCheck::~RelationshipCheck() = default;

bool RelationshipCheck::feed(const char* data, size_t size) {
  if (parser_->refusal)
    return false;
  while (size > 0) {
    int chunk = static_cast<int>(std::min<size_t>(size, 1 << 20));
    if (XML_Parse(parser_->xml.get(), data, chunk, XML_FALSE) != XML_STATUS_OK) {
      if (!parser_->refusal)
        parser_->refusal = kDamaged;
      return false;
    }
    data += chunk;
    size -= static_cast<size_t>(chunk);
  }
  return true;
}

Status RelationshipCheck::finish() {
  if (!parser_->refusal && XML_Parse(parser_->xml.get(), nullptr, 0, XML_TRUE) != XML_STATUS_OK)
    parser_->refusal = kDamaged;
  if (parser_->refusal)
    return make_error(*parser_->refusal);
  return {};
}

}  // namespace vantiro::service

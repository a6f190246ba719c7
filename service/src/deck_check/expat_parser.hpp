#pragma once
// The owner of an expat parser, as the uploaded-deck checks hold theirs. Any thread; one
// parser per check.
#include <expat.h>

#include <memory>

namespace vantiro::service {

struct ExpatParserDeleter {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using ExpatParser = std::unique_ptr<XML_ParserStruct, ExpatParserDeleter>;

}  // namespace vantiro::service

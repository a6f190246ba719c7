#pragma once
// Reads one relationships part of a deck ("*.rels") with a real XML parser, as it is
// unpacked, and refuses it when a relationship makes a picture, media or object come from
// outside the archive (a file of this machine, a URL): rendering would read it into the
// slide pictures. Hyperlinks point outside too but are never fetched. A relationship whose
// Type, Target or TargetMode is given twice (in any case) or in a namespace is refused as
// damaged: another reader could take the copy that was not checked. One part per object;
// one thread.
#include <cstddef>
#include <memory>
#include <string>

#include "vantiro/result.hpp"

namespace vantiro::service {

class RelationshipCheck {
 public:
  RelationshipCheck();
  ~RelationshipCheck();
  RelationshipCheck(const RelationshipCheck&) = delete;
  RelationshipCheck& operator=(const RelationshipCheck&) = delete;

  // Feeds the next bytes of the part; false once it is refused (finish() says why).
  bool feed(const char* data, size_t size);
  // Ends the part: ok, or the reason it is refused (a text for the uploader).
  Status finish();

  struct Parser;

 private:
  std::unique_ptr<Parser> parser_;
};

}  // namespace vantiro::service

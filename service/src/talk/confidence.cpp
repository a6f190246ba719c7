#include "talk/confidence.hpp"

namespace vantiro::service::talk {

bool quotable(const Utterance& utterance) {
  return !utterance.words.empty() && utterance.confidence >= kQuotableConfidence;
}

}  // namespace vantiro::service::talk

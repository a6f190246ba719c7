#pragma once
// Words as the analyses compare them, whatever the script they were typed in: split at
// Unicode word boundaries and folded to lower-case ASCII where Latin letters allow it, so
// that "José", "Zoë" and "Müller" meet the recogniser's "jose", "zoe" and "muller".
// ICU underneath. Pure functions; any thread (each thread keeps its own ICU objects).
#include <string>
#include <string_view>
#include <vector>

namespace vantiro::service::talk {

// Case folded, accents and ligatures to plain Latin ("Straße" -> "strasse", "Łódź" ->
// "lodz"); letters of other scripts case folded and kept.
std::string folded(std::string_view text);

// The words of the text, each with the text it was written as ("Zoë"), in order: runs of
// letters, digits and inner apostrophes between Unicode word boundaries.
std::vector<std::string> written_words(std::string_view text);

}  // namespace vantiro::service::talk

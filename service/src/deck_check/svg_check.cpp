#include "deck_check/svg_check.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include <expat.h>
#include <zlib.h>

#include "deck_check/deck_refusals.hpp"
#include "deck_check/expat_parser.hpp"
#include "deck_check/xml_names.hpp"

namespace vantiro::service {
namespace {

using xml_names::kNamespaceSeparator;
using xml_names::local_name;
using xml_names::lower_case;
using xml_names::trimmed;

// LibreOffice looks for "<svg" in the first 2 KiB (unpacked); twice that leaves room for
// other versions.
constexpr size_t kSniffBytes = 4096;
// An SVG in a data: URI in an SVG...: real pictures nest once at most.
constexpr int kMaxNesting = 3;

const std::string kOutside(kTakesFromOutside);
const std::string kDamaged = "The file is not a PPTX deck (an SVG picture is damaged).";
const std::string kTooLarge = "The file is not a PPTX deck (an SVG picture is too large).";

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && lower_case(text.substr(0, prefix.size())) == prefix;
}

// LibreOffice takes PNG, JPEG and GIF by their signatures before it looks for SVG; any other
// start with "<svg" (or an SVG document type) early on is an SVG to it.
bool looks_like_svg(std::string_view head) {
  for (std::string_view signature : {"\x89PNG", "\xFF\xD8\xFF", "GIF8"})
    if (head.substr(0, signature.size()) == signature)
      return false;
  std::string lower = lower_case(head);
  if (lower.find("<svg") != std::string::npos)
    return true;
  auto doctype = lower.find("doctype");
  return doctype != std::string::npos && lower.find("svg", doctype) != std::string::npos;
}

std::optional<std::string> base64_decoded(std::string_view text) {
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int value;
    if (c >= 'A' && c <= 'Z')
      value = c - 'A';
    else if (c >= 'a' && c <= 'z')
      value = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      value = c - '0' + 52;
    else if (c == '+' || c == '-')
      value = 62;
    else if (c == '/' || c == '_')
      value = 63;
    else if (c == '=' || std::isspace(static_cast<unsigned char>(c)))
      continue;
    else
      return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    if (++count % 4 == 0) {
      out += static_cast<char>((bits >> 16) & 0xFF);
      out += static_cast<char>((bits >> 8) & 0xFF);
      out += static_cast<char>(bits & 0xFF);
      bits = 0;
    }
  }
  if (count % 4 == 2)
    out += static_cast<char>((bits >> 4) & 0xFF);
  else if (count % 4 == 3) {
    out += static_cast<char>((bits >> 10) & 0xFF);
    out += static_cast<char>((bits >> 2) & 0xFF);
  }
  return out;
}

std::string percent_decoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A gzip stream being unpacked ("svgz").
class Gunzip {
 public:
  Gunzip() { ready_ = inflateInit2(&stream_, 16 + MAX_WBITS) == Z_OK; }
  ~Gunzip() {
    if (ready_)
      inflateEnd(&stream_);
  }
  Gunzip(const Gunzip&) = delete;
  Gunzip& operator=(const Gunzip&) = delete;

  enum class Outcome { kMore, kEnd, kBroken };
  // Unpacks `data`, handing each piece to `take` (false from it stops); kEnd once the
  // stream is complete, kBroken when it is not gzip or bytes follow its end.
  template <typename Take>
  Outcome unpack(const char* data, size_t size, Take&& take) {
    if (!ready_ || (ended_ && size > 0))
      return Outcome::kBroken;
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream_.avail_in = static_cast<uInt>(size);
    char out[16 * 1024];
    do {
      stream_.next_out = reinterpret_cast<Bytef*>(out);
      stream_.avail_out = sizeof out;
      int status = inflate(&stream_, Z_NO_FLUSH);
      if (status == Z_BUF_ERROR && stream_.avail_in == 0)
        break;  // all output given, more input needed
      if (status != Z_OK && status != Z_STREAM_END)
        return Outcome::kBroken;
      ended_ = status == Z_STREAM_END;
      size_t produced = sizeof out - stream_.avail_out;
      if (produced > 0 && !take(out, produced))
        return Outcome::kMore;
    } while (!ended_ && (stream_.avail_in > 0 || stream_.avail_out == 0));
    if (ended_ && stream_.avail_in > 0)
      return Outcome::kBroken;
    return ended_ ? Outcome::kEnd : Outcome::kMore;
  }
  bool ended() const { return ended_; }

 private:
  z_stream stream_{};
  bool ready_ = false;
  bool ended_ = false;
};

}  // namespace

struct SvgCheck::State {
  enum class Kind { kUndecided, kSvg, kOther };

  State(std::uint64_t max, int nesting) : max_bytes(max), depth(nesting) {}

  std::uint64_t max_bytes;
  int depth;
  Kind kind = Kind::kUndecided;
  std::string raw_head;  // until the first two bytes say whether it is gzip
  std::optional<Gunzip> gunzip;
  bool compression_known = false;
  std::string head;  // unpacked text until it says whether it is an SVG
  std::uint64_t text_bytes = 0;
  ExpatParser xml;
  std::optional<std::string> refusal;

  void refuse(const std::string& why) {
    if (!refusal)
      refusal = why;
    if (xml)
      XML_StopParser(xml.get(), XML_FALSE);
  }

  void on_element(const char* name, const char** attributes) {
    // A hyperlink is followed only when someone clicks it, which a slide picture cannot.
    if (local_name(name) == "a")
      return;
    for (size_t i = 0; attributes[i] != nullptr && !refusal; i += 2)
      if (local_name(attributes[i]) == "href")
        check_reference(trimmed(attributes[i + 1]));
  }

  void check_reference(std::string_view reference) {
    if (reference.empty() || reference.front() == '#')
      return;
    if (!starts_with_ignoring_case(reference, "data:")) {
      refuse(kOutside);
      return;
    }
    auto comma = reference.find(',');
    if (comma == std::string_view::npos) {
      refuse(kDamaged);
      return;
    }
    std::string_view meta = reference.substr(5, comma - 5);
    std::string_view payload = reference.substr(comma + 1);
    std::optional<std::string> bytes;
    if (meta.size() >= 7 && lower_case(meta.substr(meta.size() - 7)) == ";base64")
      bytes = base64_decoded(payload);
    else
      bytes = percent_decoded(payload);
    if (!bytes) {
      refuse(kDamaged);
      return;
    }
    // The picture it carries is drawn the same way: an SVG there is read in turn.
    SvgCheck nested(max_bytes, depth + 1);
    nested.feed(bytes->data(), bytes->size());
    if (auto checked = nested.finish(); !checked)
      refuse(checked.error());
  }

  bool start_parser();
  void parse(const char* data, size_t size, bool last);
  void decide();
  bool take_text(const char* data, size_t size);
  void take_raw(const char* data, size_t size);
  void start_unpacking(const char* data, size_t size);
  void unpack(const char* data, size_t size);
};

namespace {

void XMLCALL start_element(void* data, const XML_Char* name, const XML_Char** attributes) {
  static_cast<SvgCheck::State*>(data)->on_element(name, attributes);
}

}  // namespace

bool SvgCheck::State::start_parser() {
  if (depth > kMaxNesting) {
    refuse(kDamaged);
    return false;
  }
  xml.reset(XML_ParserCreateNS(nullptr, kNamespaceSeparator));
  if (!xml) {
    refuse("The deck could not be checked.");
    return false;
  }
  XML_SetUserData(xml.get(), this);
  XML_SetStartElementHandler(xml.get(), start_element);
  // Entities declared in the picture are expanded here as LibreOffice expands them, so a
  // reference spelled through one is seen; outside ones are loaded by neither.
  XML_SetParamEntityParsing(xml.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  return true;
}

void SvgCheck::State::parse(const char* data, size_t size, bool last) {
  while (!refusal) {
    int chunk = static_cast<int>(std::min<size_t>(size, 1 << 20));
    bool final = last && static_cast<size_t>(chunk) == size;
    // Text that does not parse here may parse in LibreOffice's reader, and what it says
    // there is unknown: it is refused.
    if (XML_Parse(xml.get(), data, chunk, final ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
      refuse(kDamaged);
      return;
    }
    data += chunk;
    size -= static_cast<size_t>(chunk);
    if (size == 0)
      return;
  }
}

void SvgCheck::State::decide() {
  kind = looks_like_svg(head) ? Kind::kSvg : Kind::kOther;
  if (kind == Kind::kSvg && start_parser())
    parse(head.data(), head.size(), false);
  head.clear();
}

// Unpacked text of the entry.
bool SvgCheck::State::take_text(const char* data, size_t size) {
  text_bytes += size;
  if (text_bytes > max_bytes) {
    refuse(kTooLarge);
    return false;
  }
  if (kind == Kind::kUndecided) {
    size_t taken = std::min(size, kSniffBytes - head.size());
    head.append(data, taken);
    data += taken;
    size -= taken;
    if (head.size() < kSniffBytes)
      return true;
    decide();
  }
  if (kind == Kind::kSvg && !refusal)
    parse(data, size, false);
  return kind == Kind::kSvg && !refusal;
}

void SvgCheck::State::take_raw(const char* data, size_t size) {
  if (!compression_known) {
    raw_head.append(data, size);
    if (raw_head.size() < 2)
      return;
    std::string pending = std::move(raw_head);
    raw_head.clear();
    start_unpacking(pending.data(), pending.size());
    return;
  }
  unpack(data, size);
}

void SvgCheck::State::start_unpacking(const char* data, size_t size) {
  compression_known = true;
  if (size >= 2 && data[0] == '\x1f' && data[1] == '\x8b')
    gunzip.emplace();
  unpack(data, size);
}

void SvgCheck::State::unpack(const char* data, size_t size) {
  if (!gunzip) {
    take_text(data, size);
    return;
  }
  auto outcome =
      gunzip->unpack(data, size, [this](const char* text, size_t n) { return take_text(text, n); });
  // LibreOffice unpacks what it can of a damaged stream; had that been an SVG, what it
  // read is unknown.
  if (outcome == Gunzip::Outcome::kBroken && kind != Kind::kOther) {
    if (kind == Kind::kUndecided && !looks_like_svg(head))
      kind = Kind::kOther;
    else
      refuse(kDamaged);
  }
}

SvgCheck::SvgCheck(std::uint64_t max_bytes, int depth)
    : state_(std::make_unique<State>(max_bytes, depth)) {}

SvgCheck::~SvgCheck() = default;

bool SvgCheck::feed(const char* data, size_t size) {
  if (state_->refusal)
    return false;
  if (state_->kind != State::Kind::kOther && size > 0)
    state_->take_raw(data, size);
  return !state_->refusal;
}

Status SvgCheck::finish() {
  auto& s = *state_;
  if (!s.refusal && !s.compression_known && !s.raw_head.empty())
    s.start_unpacking(s.raw_head.data(), s.raw_head.size());  // a one-byte entry
  if (!s.refusal && s.kind == State::Kind::kUndecided)
    s.decide();
  if (!s.refusal && s.kind == State::Kind::kSvg) {
    if (s.gunzip && !s.gunzip->ended())
      s.refuse(kDamaged);
    else
      s.parse(nullptr, 0, true);
  }
  if (s.refusal)
    return make_error(*s.refusal);
  return {};
}

}  // namespace vantiro::service

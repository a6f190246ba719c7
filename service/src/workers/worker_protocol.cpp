/*
 * Turns requests and answers into tab-separated lines and back, so that service and workers share
 * one format. The format functions go through join(), the parse functions through split_fields()
 * and then check the field count, the leading keyword and the numbers. join() does not look for
 * tabs or line feeds inside a field, so callers test such text with fits_in_field() beforehand.
 */
#include "workers/worker_protocol.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace vantiro::service::workers {

namespace {

constexpr std::string_view kOk = "ok";
constexpr std::string_view kError = "error";
constexpr std::string_view kRender = "render";
constexpr std::string_view kRead = "read";
constexpr std::string_view kTranscribe = "transcribe";
constexpr std::string_view kUtterance = "utterance";
constexpr std::string_view kWord = "word";
constexpr std::string_view kDone = "done";

// The flag, unlike a test for an empty line, keeps the tab after an empty first field. An empty
// last field leaves a trailing tab, which split_fields() reads back as an empty field; a
// transcribe request without a model relies on this.
std::string join(std::initializer_list<std::string_view> fields) {
  std::string line;
  bool first = true;
  for (std::string_view field : fields) {
    if (!first)
      line += '\t';
    line += field;
    first = false;
  }
  return line;
}

std::optional<int> whole_number(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The second test refuses trailing text such as "12x". A minus sign passes, so callers check the
  // range.
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// A time or confidence: a number in 0..1e7, the whole field.
std::optional<double> amount(const std::string& text) {
  // strtod would stop at the start of an empty text, which is also its end, and let it pass as 0.
  if (text.empty())
    return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // Written as a negation so that NaN, for which both comparisons are false, is refused too.
  if (end != text.c_str() + text.size() || !(value >= 0 && value < 1e7))
    return std::nullopt;
  return value;
}

// 12.3456 becomes "12.35".
std::string two_decimals(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

}  // namespace

bool fits_in_field(std::string_view text) {
  return text.find_first_of("\t\n") == std::string_view::npos;
}

std::vector<std::string> split_fields(std::string_view line, std::size_t max_fields) {
  std::vector<std::string> fields;
  // Adding on the left avoids the wrap-around that max_fields - 1 would have at 0. With a limit of
  // 2, "ok\ta\tb" splits into "ok" and "a\tb".
  while (fields.size() + 1 < max_fields) {
    const auto tab = line.find('\t');
    if (tab == std::string_view::npos)
      break;
    fields.emplace_back(line.substr(0, tab));
    line.remove_prefix(tab + 1);
  }
  // What remains is added even when empty, so the result has at least one field and fields[0] can
  // be read.
  fields.emplace_back(line);
  return fields;
}

std::string ok_answer(std::string_view payload) {
  return join({kOk, payload});
}

std::string error_answer(std::string_view reason) {
  return join({kError, reason});
}

std::optional<Answer> parse_answer(std::string_view line) {
  const auto fields = split_fields(line, 2);
  // A bare "ok" has one field and is refused, while "ok\t" is an answer with empty text.
  if (fields.size() != 2)
    return std::nullopt;
  if (fields[0] == kOk)
    return Answer{true, fields[1]};
  if (fields[0] == kError)
    return Answer{false, fields[1]};
  return std::nullopt;
}

std::string format_render_request(const RenderRequest& request) {
  return join({kRender, request.deck, request.out_folder, std::to_string(request.dpi)});
}

Result<RenderRequest> parse_render_request(std::string_view line) {
  auto fields = split_fields(line);
  // There is no field limit here, so a path with a tab gives a fifth field and the request is
  // refused.
  if (fields.size() != 4 || fields[0] != kRender)
    return make_error(std::string(kBadRequest));
  const auto dpi = whole_number(fields[3]);
  if (!dpi || *dpi < kMinDpi || *dpi > kMaxDpi)
    return make_error("bad dpi");
  return RenderRequest{std::move(fields[1]), std::move(fields[2]), *dpi};
}

std::optional<int> parse_slide_count(std::string_view payload) {
  const auto count = whole_number(payload);
  if (!count || *count <= 0)
    return std::nullopt;
  return count;
}

std::string format_read_request(std::string_view picture) {
  return join({kRead, picture});
}

std::optional<std::string> parse_read_request(std::string_view line) {
  // The limit of 2 leaves any tabs in the path.
  auto fields = split_fields(line, 2);
  if (fields.size() != 2 || fields[0] != kRead)
    return std::nullopt;
  return std::move(fields[1]);
}

std::string format_transcribe_request(const TranscribeRequest& request) {
  return join({kTranscribe, request.recording, std::to_string(request.track), request.model});
}

std::optional<TranscribeRequest> parse_transcribe_request(std::string_view line) {
  auto fields = split_fields(line);
  if (fields.size() != 4 || fields[0] != kTranscribe)
    return std::nullopt;
  const std::string& track = fields[2];
  // At most three digits and no sign keep the track in 0..999, so whole_number() below must
  // succeed and its result can be dereferenced.
  if (track.empty() || track.size() > 3 ||
      track.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return TranscribeRequest{std::move(fields[1]), *whole_number(track), std::move(fields[3])};
}

std::string utterance_line(double start_s, double end_s) {
  return join({kUtterance, two_decimals(start_s), two_decimals(end_s)});
}

std::string word_line(double start_s, double end_s, double confidence, std::string_view text) {
  return join({kWord, two_decimals(start_s), two_decimals(end_s), two_decimals(confidence), text});
}

std::string done_line(int utterances) {
  return join({kDone, std::to_string(utterances)});
}

SpeechLine parse_speech_line(std::string_view line) {
  using Kind = SpeechLine::Kind;
  // Five is the size of a word line, whose text may then hold tabs. A line that fails its branch's
  // checks falls through to `parsed`, still kNonsense.
  const auto fields = split_fields(line, 5);
  const std::string& kind = fields[0];
  SpeechLine parsed;
  if (kind == kUtterance && fields.size() == 3) {
    const auto start = amount(fields[1]);
    const auto end = amount(fields[2]);
    if (start && end)
      return SpeechLine{Kind::kUtterance, *start, *end, 0, {}};
  } else if (kind == kWord && fields.size() == 5 && !fields[4].empty()) {
    const auto start = amount(fields[1]);
    const auto end = amount(fields[2]);
    const auto confidence = amount(fields[3]);
    if (start && end && confidence)
      return SpeechLine{Kind::kWord, *start, *end, *confidence, fields[4]};
  } else if (kind == kDone) {
    // The utterance count is not read.
    parsed.kind = Kind::kDone;
  } else if (kind == kError && fields.size() >= 2) {
    parsed.kind = Kind::kError;
    // Cut from the whole line because the split may have divided the reason: "error\ta\tb" gives
    // "a\tb" from position 6. Two fields or more mean that the tab is there.
    parsed.text = std::string(line.substr(kError.size() + 1));
  }
  return parsed;
}

}  // namespace vantiro::service::workers

// The lines between the service and its workers, every line of the input read by every
// reader. What a reader accepts must travel back: written again by its writer, it reads
// as the same request or answer, so neither side of the pipe can be led to mean something
// the other did not say.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/fuzz_check.hpp"
#include "workers/worker_protocol.hpp"

namespace {

namespace workers = vantiro::service::workers;
using vantiro::fuzz::check;

// Empty fields keep their tabs, so "a", "" and "b" give "a\t\tb". No fields and a single empty
// field both give an empty line.
std::string joined(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i)
    line += (i == 0 ? "" : "\t") + fields[i];
  return line;
}

// The entry point cuts its input at line feeds, so a line that gets here can only fail to fit in a
// field because of a tab.
void check_frame(std::string_view line) {
  check(workers::fits_in_field(line) == (line.find_first_of("\t\n") == std::string_view::npos),
        "a field fits when it holds no tab and no line feed");
  const auto fields = workers::split_fields(line);
  check(joined(fields) == line, "the fields joined by tabs are the line");
  for (const auto& field : fields)
    check(field.find('\t') == std::string::npos, "a field holds no tab");
  // A limited split must lose nothing: with a limit of 2, "a\tb\tc" may come back as "a" and
  // "b\tc", but "a" and "b" alone would fail the join. Even an empty line must give one field.
  for (std::size_t max = 1; max <= 5; ++max) {
    const auto some = workers::split_fields(line, max);
    check(!some.empty() && some.size() <= max, "at most max_fields fields");
    check(joined(some) == line, "the last field keeps the further tabs");
  }
}

void check_answers(std::string_view line) {
  if (const auto answer = workers::parse_answer(line)) {
    // The result is compared with the line itself, not parsed again, so an accepted answer can
    // have only one spelling.
    const std::string written =
        answer->ok ? workers::ok_answer(answer->text) : workers::error_answer(answer->text);
    check(written == line, "an answer read back writes as the same line");
    if (answer->ok) {
      // An ok answer's text need not be a slide count, so a failed parse here breaks no promise.
      if (const auto count = workers::parse_slide_count(answer->text))
        check(*count > 0, "a slide count is above zero");
    }
  }
}

void check_requests(std::string_view line) {
  if (const auto render = workers::parse_render_request(line)) {
    check(render->dpi >= workers::kMinDpi && render->dpi <= workers::kMaxDpi,
          "a render request's dpi is within its bounds");
    // Only the fields have to survive the round trip; the line itself may be spelled differently
    // from what the writer produces.
    const auto again = workers::parse_render_request(workers::format_render_request(*render));
    check(again && again->deck == render->deck && again->out_folder == render->out_folder &&
              again->dpi == render->dpi,
          "a render request written again reads the same");
  } else {
    // The two reasons form a closed list: a new refusal in the parser aborts here until it is
    // added.
    check(render.error() == workers::kBadRequest || render.error() == "bad dpi",
          "a render request is refused as bad request or bad dpi");
  }
  // Stricter than the render and transcribe checks: the very same line must come back, not just
  // equal fields.
  if (const auto picture = workers::parse_read_request(line))
    check(workers::format_read_request(*picture) == line, "a read request writes back as read");
  if (const auto transcribe = workers::parse_transcribe_request(line)) {
    check(transcribe->track >= 0 && transcribe->track <= 999, "a track is 0..999");
    const auto again =
        workers::parse_transcribe_request(workers::format_transcribe_request(*transcribe));
    // Testing again first matters, as the comparisons after it dereference the result.
    check(again && again->recording == transcribe->recording && again->track == transcribe->track &&
              again->model == transcribe->model,
          "a transcribe request written again reads the same");
  }
}

// NaN fails the first comparison and infinity the second, so this also proves the value is finite.
// 1e7 itself is out of range.
bool in_range(double value) {
  return value >= 0 && value < 1e7;
}

void check_speech(std::string_view line) {
  using Kind = workers::SpeechLine::Kind;
  // This reader has no refusal to test: a line it cannot use is reported through the kind.
  const auto parsed = workers::parse_speech_line(line);
  switch (parsed.kind) {
    case Kind::kUtterance: {
      check(in_range(parsed.start_s) && in_range(parsed.end_s), "utterance times are in range");
      // Two decimals may round a time just under the bound onto it; below that the
      // written line must read again.
      if (parsed.start_s < 9999999.99 && parsed.end_s < 9999999.99) {
        const auto again =
            workers::parse_speech_line(workers::utterance_line(parsed.start_s, parsed.end_s));
        // The times are not compared, because rounding changes them: 1.234 is written as 1.23.
        // Only the kind must hold.
        check(again.kind == Kind::kUtterance, "an utterance written again reads as one");
      }
      break;
    }
    case Kind::kWord: {
      check(in_range(parsed.start_s) && in_range(parsed.end_s) && in_range(parsed.confidence),
            "word times and confidence are in range");
      check(!parsed.text.empty(), "a word has text");
      // Confidence joins the guard because it is held to the same bound as the times.
      if (parsed.start_s < 9999999.99 && parsed.end_s < 9999999.99 &&
          parsed.confidence < 9999999.99) {
        const auto again = workers::parse_speech_line(
            workers::word_line(parsed.start_s, parsed.end_s, parsed.confidence, parsed.text));
        check(again.kind == Kind::kWord && again.text == parsed.text,
              "a word written again reads as the same word");
      }
      break;
    }
    case Kind::kError:
      // On a line shorter than six characters substr(0, 6) just returns less, and the failed
      // comparison stops substr(6) from throwing. "error\t" with nothing after it is accepted with
      // an empty reason.
      check(line.substr(0, 6) == "error\t" && parsed.text == line.substr(6),
            "an error's reason is the rest of its line");
      break;
    // Nothing is promised about the other fields for these kinds; getting here without a sanitizer
    // report is the whole test.
    case Kind::kDone:
    case Kind::kNonsense:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (true) {
    const std::size_t end = input.find('\n');
    // Without a line feed end is npos and substr takes all that is left, so an unfinished last
    // line is checked too. "a\n" gives "a" and then an empty line, and empty input still gives one
    // empty line.
    const std::string_view line = input.substr(0, end);
    check_frame(line);
    check_answers(line);
    check_requests(line);
    check_speech(line);
    if (end == std::string_view::npos)
      break;
    // Skips the line feed as well; otherwise the next search would find it again at position 0 and
    // the loop would never end.
    input.remove_prefix(end + 1);
  }
  return 0;
}

#pragma once
// The lines between the service and its worker processes, written once for both sides.
// Every worker speaks the same frame: one request per line on its standard input, fields
// separated by tabs; it prints "ready" once loaded (the render and text workers) and ends
// when its input closes. Its answers come one per line, fields again separated by tabs.
//
// vantiro-render-worker:
//   -> "render\t<deck path>\t<output folder>\t<dpi>"
//   <- "ok\t<slide count>"  or  "error\t<reason>"
// vantiro-ocr-worker:
//   -> "read\t<PNG path>"
//   <- "ok\t<the page as one JSON line>"  or  "error\t<reason>"
// vantiro-speech-worker:
//   -> "transcribe\t<recording path>\t<audio track index>\t<ARPA model path or empty>"
//   <- "utterance\t<start s>\t<end s>" for each stretch of speech that held words, each
//      followed by its words: "word\t<start s>\t<end s>\t<confidence 0..1>\t<text>";
//      then "done\t<utterance count>" or "error\t<reason>" ends the answer.
// A request the worker cannot read is answered "error\tbad request".
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantiro/result.hpp"

namespace vantiro::service::workers {

inline constexpr std::string_view kReady = "ready";
inline constexpr std::string_view kBadRequest = "bad request";

// --- The frame -------------------------------------------------------------------------

// Whether `text` can travel as a field: it holds no tab and no line feed. Paths are
// checked with it before they are sent.
bool fits_in_field(std::string_view text);

// Splits a line at its tabs. With `max_fields`, the last field keeps any further tabs.
std::vector<std::string> split_fields(std::string_view line,
                                      std::size_t max_fields = std::numeric_limits<size_t>::max());

// "ok\t<payload>" and "error\t<reason>", the answers of the render and text workers.
std::string ok_answer(std::string_view payload);
std::string error_answer(std::string_view reason);

struct Answer {
  bool ok = false;
  std::string text;  // the payload after "ok", or the reason after "error"
};
// Reads an "ok" or "error" answer; the text is everything after the first tab. Anything
// else is std::nullopt.
std::optional<Answer> parse_answer(std::string_view line);

// --- vantiro-render-worker ---------------------------------------------------------------

inline constexpr int kMinDpi = 10;
inline constexpr int kMaxDpi = 600;

struct RenderRequest {
  std::string deck;
  std::string out_folder;
  int dpi = 0;
};
std::string format_render_request(const RenderRequest& request);
// The error is the reason the worker answers: "bad request", or "bad dpi" for a resolution
// outside kMinDpi..kMaxDpi.
Result<RenderRequest> parse_render_request(std::string_view line);
// The slide count of an "ok" answer: a whole number above zero.
std::optional<int> parse_slide_count(std::string_view payload);

// --- vantiro-ocr-worker ------------------------------------------------------------------

std::string format_read_request(std::string_view picture);
// The picture's path (everything after "read\t"), or std::nullopt.
std::optional<std::string> parse_read_request(std::string_view line);

// --- vantiro-speech-worker ---------------------------------------------------------------

struct TranscribeRequest {
  std::string recording;
  int track = 0;      // among the audio tracks, 0..999
  std::string model;  // ARPA file, or empty for the stock model
};
std::string format_transcribe_request(const TranscribeRequest& request);
std::optional<TranscribeRequest> parse_transcribe_request(std::string_view line);

// Times and confidences travel with two decimals.
std::string utterance_line(double start_s, double end_s);
std::string word_line(double start_s, double end_s, double confidence, std::string_view text);
std::string done_line(int utterances);

struct SpeechLine {
  enum class Kind { kUtterance, kWord, kDone, kError, kNonsense };
  Kind kind = Kind::kNonsense;
  double start_s = 0;
  double end_s = 0;
  double confidence = 0;
  std::string text;  // the word, or the error's reason
};
// One line of the speech worker's answer. Times and confidences must be numbers in
// 0..1e7 and a word must have text; a line that breaks these is kNonsense.
SpeechLine parse_speech_line(std::string_view line);

}  // namespace vantiro::service::workers

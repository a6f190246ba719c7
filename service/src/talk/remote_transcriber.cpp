/*
 * Sends one track's speech to a transcription server in a single blocking POST and turns the
 * answer into timed utterances. parse_transcriber_url splits a URL into the base for the HTTP
 * client and the path to post to. transcribe_remote then joins the speech segments into one WAV
 * upload, noting where each begins, and uses those notes to carry the answered word times back to
 * the track's own clock. Callers get a general error message, while the cause goes to the log.
 */
#include "talk/remote_transcriber.hpp"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "talk/spoken_text.hpp"
#include "util/log.hpp"

namespace vantiro::service::talk {
namespace {

constexpr char kEndpointPath[] = "/v1/audio/transcriptions";
// The pause left between speech stretches in the upload: long enough for the recogniser
// to end a sentence, short enough not to pay for silence.
constexpr size_t kGapSamples = kSpeechRate / 2;
// Servers that give no word probability are trusted as much as a sure word.
constexpr double kDefaultConfidence = 0.9;

// Least significant byte first, as WAV needs, whatever the byte order of the machine: 16000
// (0x3E80) becomes 80 3E 00 00.
void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put_u16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

// A 44-byte header, then the samples. The RIFF size leaves out its own eight leading bytes, hence
// 36 plus the data: one second at 16 kHz is 32000 data bytes and a RIFF size of 32036. Sizes are
// 32-bit, so the data must stay below 4 GiB.
std::string wav_file(const std::vector<int16_t>& samples) {
  const auto data_bytes = static_cast<uint32_t>(samples.size() * 2);
  std::string out = "RIFF";
  put_u32(out, 36 + data_bytes);
  out += "WAVEfmt ";
  put_u32(out, 16);
  put_u16(out, 1);  // PCM
  put_u16(out, 1);  // mono
  put_u32(out, kSpeechRate);
  // Bytes per second, bytes per sample and bits per sample have to agree with each other and with
  // 16-bit mono.
  put_u32(out, kSpeechRate * 2);
  put_u16(out, 2);
  put_u16(out, 16);
  out += "data";
  put_u32(out, data_bytes);
  for (int16_t s : samples)
    put_u16(out, static_cast<uint16_t>(s));
  return out;
}

// Positions count samples, not bytes. Entries are added in upload order, and the search for a
// word's stretch relies on upload_begin rising.
struct Placed {
  size_t upload_begin;  // where the segment starts in the upload
  SpeechSegment segment;
};

// The cast matters: std::isalnum is undefined for negative values, which bytes above 0x7F are
// where char is signed.
bool host_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == '_';
}

}  // namespace

Result<TranscriberEndpoint> parse_transcriber_url(const std::string& url) {
  std::string scheme;
  std::string rest;
  if (url.rfind("http://", 0) == 0) {
    scheme = "http";
    rest = url.substr(7);
  } else if (url.rfind("https://", 0) == 0) {
    scheme = "https";
    rest = url.substr(8);
  } else {
    return make_error("--transcriber needs an http:// or https:// URL");
  }
  // Checked before the URL is split, so that no part of it can bring a line break into the
  // request.
  for (char c : rest)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '\\')
      return make_error("--transcriber: the URL holds spaces or control characters");
  if (rest.find_first_of("?#") != std::string::npos)
    return make_error("--transcriber: the URL must not have a query or fragment");
  size_t slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  std::string path = slash == std::string::npos ? "" : rest.substr(slash);
  if (authority.find('@') != std::string::npos)
    return make_error("--transcriber: the URL must not carry a user name or password");
  std::string host = authority;
  std::string port;
  // An IPv6 address has colons of its own, so the port is looked for only after the closing
  // bracket: "[::1]:8000" gives "[::1]" and ":8000". The brackets stay, since the base URL needs
  // them.
  if (!host.empty() && host[0] == '[') {
    size_t close = host.find(']');
    if (close == std::string::npos)
      return make_error("--transcriber: the URL's host is not valid");
    port = host.substr(close + 1);
    host = host.substr(0, close + 1);
    if (host.size() < 3 ||
        host.find_first_not_of("[]0123456789abcdefABCDEF:.") != std::string::npos)
      return make_error("--transcriber: the URL's host is not valid");
  } else {
    size_t colon = host.find(':');
    if (colon != std::string::npos) {
      port = host.substr(colon);
      host.resize(colon);
    }
    if (host.empty() || !std::all_of(host.begin(), host.end(), host_char))
      return make_error("--transcriber: the URL's host is not valid");
  }
  // The port still has its colon, ready to be appended to the host. The length and digit checks
  // come before std::stoi, which would throw on text that is no number or is too large.
  if (!port.empty()) {
    std::string digits = port.substr(1);
    if (port[0] != ':' || digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos || std::stoi(digits) < 1 ||
        std::stoi(digits) > 65535)
      return make_error("--transcriber: the URL's port is not valid");
  }
  while (!path.empty() && path.back() == '/')
    path.pop_back();
  if (path.find("/..") != std::string::npos || path.find("/./") != std::string::npos)
    return make_error("--transcriber: the URL's path is not valid");
  // A full endpoint path is kept, one ending in "/v1" gets just the rest, and others get the
  // whole: "/api" becomes "/api/v1/audio/transcriptions".
  if (!path.ends_with(kEndpointPath))
    path += path.ends_with("/v1") ? "/audio/transcriptions" : kEndpointPath;
  return TranscriberEndpoint{scheme + "://" + host + port, path};
}

Result<std::vector<Utterance>> transcribe_remote(const TranscriberEndpoint& endpoint,
                                                 const std::vector<int16_t>& samples,
                                                 const std::vector<SpeechSegment>& segments,
                                                 Side side, std::chrono::seconds time_limit) {
  const std::string failed = std::string("The transcriber did not transcribe the ") +
                             (side == Side::kYou ? "microphone" : "system sound") + " track.";
  // The speech alone, with short pauses between the stretches.
  std::vector<int16_t> upload;
  std::vector<Placed> placed;
  for (const auto& seg : segments) {
    // Empty or out-of-range segments are passed over; copying one would read outside the samples.
    if (seg.end <= seg.begin || seg.end > samples.size())
      continue;
    if (!upload.empty())
      upload.insert(upload.end(), kGapSamples, 0);
    // Recorded after the pause is added, so it points at speech. Segments 16000-32000 and
    // 64000-80000 land at 0 and at 16000 + 8000 = 24000.
    placed.push_back({upload.size(), seg});
    upload.insert(upload.end(), samples.begin() + static_cast<std::ptrdiff_t>(seg.begin),
                  samples.begin() + static_cast<std::ptrdiff_t>(seg.end));
  }
  if (placed.empty())
    return std::vector<Utterance>{};

  httplib::Client client(endpoint.scheme_host_port);
  client.set_connection_timeout(std::chrono::seconds(10));
  // The limit holds for reading and writing separately, so the whole call can take longer than
  // time_limit.
  client.set_read_timeout(time_limit);
  client.set_write_timeout(time_limit);
  // A redirect is not followed; it ends in the status check below as a failure.
  client.set_follow_location(false);
  httplib::MultipartFormDataItems form = {
      {"file", wav_file(upload), "speech.wav", "audio/wav"},
      {"model", "whisper-1", "", ""},
      {"response_format", "verbose_json", "", ""},
      {"timestamp_granularities[]", "word", "", ""},
      {"language", "en", "", ""},
  };
  auto answer = client.Post(endpoint.path, form);
  // False only when no response came at all; an HTTP error status still counts as an answer here.
  if (!answer) {
    log_line(LogPriority::kWarning, "transcriber: " + httplib::to_string(answer.error()));
    return make_error(failed);
  }
  if (answer->status != 200) {
    log_line(LogPriority::kWarning,
             "transcriber answered status " + std::to_string(answer->status));
    return make_error(failed);
  }
  // With exceptions turned off, bad JSON gives a discarded value, which is_object() also refuses.
  auto body = nlohmann::json::parse(answer->body, nullptr, false);
  if (!body.is_object()) {
    log_line(LogPriority::kWarning, "transcriber answered something other than JSON");
    return make_error(failed);
  }
  // Word times are at the top level in the OpenAI form; some servers give them per segment.
  std::vector<const nlohmann::json*> timed;
  // The pointers lead into body, which must stay alive and unchanged until the words are read.
  auto collect = [&](const nlohmann::json& list) {
    if (list.is_array())
      for (const auto& w : list)
        timed.push_back(&w);
  };
  if (body.contains("words"))
    collect(body["words"]);
  else if (body.contains("segments") && body["segments"].is_array())
    for (const auto& seg : body["segments"])
      if (seg.is_object() && seg.contains("words"))
        collect(seg["words"]);

  // Index i stands for the same stretch here and in placed, so nothing may be erased until the
  // words are handed out.
  std::vector<Utterance> utterances(placed.size());
  for (size_t i = 0; i < placed.size(); ++i) {
    utterances[i].side = side;
    utterances[i].start_s = static_cast<double>(placed[i].segment.begin) / kSpeechRate;
    utterances[i].end_s = static_cast<double>(placed[i].segment.end) / kSpeechRate;
  }
  for (const auto* w : timed) {
    // A malformed entry costs that one word, not the whole answer.
    if (!w->is_object() || !w->contains("word") || !(*w)["word"].is_string() ||
        !w->contains("start") || !(*w)["start"].is_number() || !w->contains("end") ||
        !(*w)["end"].is_number())
      continue;
    double start = (*w)["start"].get<double>();
    double end = std::max(start, (*w)["end"].get<double>());
    double confidence = kDefaultConfidence;
    if (w->contains("probability") && (*w)["probability"].is_number())
      confidence = std::clamp((*w)["probability"].get<double>(), 0.0, 1.0);
    // The stretch whose upload span holds the word's middle; times mapped back.
    double middle = (start + end) / 2 * kSpeechRate;
    // A word in a pause goes to the stretch before it, and one past the end to the last. With
    // stretches at 0 and 24000, a word at 1.6-1.8 s has its middle at 27200 and belongs to the
    // second. The shift is 64000 - 24000 = 40000 samples, or 2.5 s, giving 4.1-4.3 s.
    size_t at = 0;
    while (at + 1 < placed.size() && static_cast<double>(placed[at + 1].upload_begin) <= middle)
      ++at;
    double shift = static_cast<double>(placed[at].segment.begin) -
                   static_cast<double>(placed[at].upload_begin);
    double from = (start * kSpeechRate + shift) / kSpeechRate;
    double to = (end * kSpeechRate + shift) / kSpeechRate;
    // One answered word may become several spoken ones; they share its times and confidence.
    for (auto& text : spoken_words((*w)["word"].get<std::string>()))
      utterances[at].words.push_back({std::move(text), from, to, confidence});
  }
  // Must come before the averages, which divide by the number of words.
  std::erase_if(utterances, [](const Utterance& u) { return u.words.empty(); });
  for (auto& u : utterances) {
    double sum = 0;
    for (const auto& w : u.words) {
      u.text += (u.text.empty() ? "" : " ") + w.text;
      sum += w.confidence;
    }
    u.confidence = sum / static_cast<double>(u.words.size());
  }
  return utterances;
}

}  // namespace vantiro::service::talk

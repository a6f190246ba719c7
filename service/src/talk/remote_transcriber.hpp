#pragma once
// Recognition by the user's own OpenAI-compatible server (`vantiro-service --transcriber
// URL`): one POST per track to <URL>/v1/audio/transcriptions (or to URL itself when it
// already ends so), multipart with the track's speech as a 16 kHz WAV file, "model",
// "response_format" = "verbose_json" and "timestamp_granularities[]" = "word"; the
// answer's "words" (word, start, end, and "probability" where given) are its timed words.
// Pauses between speech stretches are shortened in the upload and the times mapped back.
// Any thread; blocking.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "talk/talk.hpp"
#include "talk/voice_activity.hpp"
#include "vantiro/result.hpp"

namespace vantiro::service::talk {

struct TranscriberEndpoint {
  std::string scheme_host_port;  // "http://127.0.0.1:8000", for the HTTP client
  std::string path;              // "/v1/audio/transcriptions"
};

// Checks a URL from the command line: http or https, a host, an optional port and path;
// no user name or password, query or fragment. Errors name what is wrong but never
// repeat the URL.
Result<TranscriberEndpoint> parse_transcriber_url(const std::string& url);

// The speech of one track (16 kHz mono samples and where speech was found) as utterances
// of `side`, one per speech segment that received words.
Result<std::vector<Utterance>> transcribe_remote(const TranscriberEndpoint& endpoint,
                                                 const std::vector<int16_t>& samples,
                                                 const std::vector<SpeechSegment>& segments,
                                                 Side side, std::chrono::seconds time_limit);

}  // namespace vantiro::service::talk

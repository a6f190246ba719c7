#pragma once
// What was said in a recording, as timed words per side: the one entry point for the deck.
//
// Each audio track of the recording is decoded to 16 kHz mono, its speech found by voice
// activity (silence is never decoded), and recognised:
// - by default by PocketSphinx in a `vantiro-speech-worker` process per track, with a
//   language model made for this meeting from `Vocabulary` and mixed with the stock one;
// - with `transcriber_url` set, by an OpenAI-compatible /v1/audio/transcriptions endpoint
//   (the user's own server) that answers timed words.
// Track order is the recorder's: the first audio track is the system sound ("Others"),
// the second the microphone ("You"). A file with one audio track is "Others" only.
// Any thread; blocking. A worker that crashes or passes the time limit fails that track's
// step: the call then answers an error naming the step (no partial transcript).
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "talk/talk.hpp"
#include "vantiro/result.hpp"

namespace vantiro::service::talk {

// The meeting's own words: they make the per-meeting language model, so that names,
// jargon and numbers on the screens can be recognised.
struct Vocabulary {
  std::string title;
  std::vector<std::string> agenda;  // one item per entry
  std::vector<std::string> focus_areas;
  std::vector<std::string> participants;    // names as written ("Maria Lopez")
  std::vector<std::string> previous_items;  // previous action items, one per entry
  std::vector<std::string> screen_text;     // lines read from the screens, titles first
};

struct TranscribeOptions {
  std::filesystem::path worker_program;  // vantiro-speech-worker (built-in recogniser)
  std::filesystem::path work_folder;     // scratch files (language model); must exist
  std::string transcriber_url;           // empty: built-in; else checked http(s) URL
  std::chrono::seconds time_limit{900};  // per track, from its start to its last word
  int parallel_tracks = 1;               // tracks recognised at once (generation slots)
};

// Empty transcript (no error) for a recording without audio tracks or without speech.
Result<Transcript> transcribe_recording(const std::filesystem::path& recording,
                                        const Vocabulary& words, const TranscribeOptions& options);

}  // namespace vantiro::service::talk

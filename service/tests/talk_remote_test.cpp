// The user's own transcriber: URL checks, and one upload to a stand-in server that answers
// as OpenAI-compatible servers do.
#include <gtest/gtest.h>

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "talk/remote_transcriber.hpp"

namespace {

using namespace vantiro::service::talk;

TEST(TranscriberUrl, OnlyPlainHttpOrHttpsUrlsPass) {
  struct Good {
    const char* url;
    const char* base;
    const char* path;
  };
  const Good good[] = {
      {"http://127.0.0.1:8000", "http://127.0.0.1:8000", "/v1/audio/transcriptions"},
      {"http://localhost:8000/", "http://localhost:8000", "/v1/audio/transcriptions"},
      {"https://asr.example.com/v1", "https://asr.example.com", "/v1/audio/transcriptions"},
      {"https://asr.example.com/v1/audio/transcriptions", "https://asr.example.com",
       "/v1/audio/transcriptions"},
      {"http://gpu-box:9000/whisper", "http://gpu-box:9000", "/whisper/v1/audio/transcriptions"},
      {"http://[::1]:8080", "http://[::1]:8080", "/v1/audio/transcriptions"},
  };
  for (const auto& g : good) {
    auto parsed = parse_transcriber_url(g.url);
    ASSERT_TRUE(parsed) << g.url << ": " << parsed.error();
    EXPECT_EQ(parsed->scheme_host_port, g.base) << g.url;
    EXPECT_EQ(parsed->path, g.path) << g.url;
  }
  const char* bad[] = {
      "",
      "ftp://host/",
      "file:///etc/passwd",
      "127.0.0.1:8000",
      "http://",
      "http://user:secret@host:8000",
      "http://host:0",
      "http://host:99999",
      "http://host:80x",
      "http://host/path?key=1",
      "http://host/#frag",
      "http://ho st/",
      "http://host/a\nb",
      "http://host/../etc",
      "http://host%2f/",
  };
  for (const char* url : bad) {
    auto parsed = parse_transcriber_url(url);
    EXPECT_FALSE(parsed) << url;
    if (!parsed && std::string(url).find("secret") != std::string::npos) {
      EXPECT_EQ(parsed.error().find("secret"), std::string::npos) << "never repeats the URL";
    }
  }
}

// A stand-in transcriber on a free port of 127.0.0.1, stopped and joined at scope end.
class StandIn {
 public:
  explicit StandIn(httplib::Server::Handler handler) {
    server_.Post("/v1/audio/transcriptions", std::move(handler));
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running())
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~StandIn() {
    server_.stop();
    thread_.join();
  }
  TranscriberEndpoint endpoint() const {
    return *parse_transcriber_url("http://127.0.0.1:" + std::to_string(port_));
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// Two stretches of speech: 1.0-2.0 s and 10.0-11.0 s of a 12 s track.
std::vector<int16_t> track() {
  return std::vector<int16_t>(12 * kSpeechRate, 100);
}
std::vector<SpeechSegment> stretches() {
  return {{1 * kSpeechRate, 2 * kSpeechRate}, {10 * kSpeechRate, 11 * kSpeechRate}};
}

TEST(RemoteTranscriber, SendsTheSpeechAndMapsWordTimesBack) {
  std::map<std::string, std::string> fields;
  size_t wav_bytes = 0;
  StandIn server([&](const httplib::Request& req, httplib::Response& res) {
    for (const auto& [name, file] : req.files) {
      if (name == "file")
        wav_bytes = file.content.size();
      else
        fields[name] = file.content;
    }
    // The upload holds 1 s, 0.5 s of pause, 1 s: the second stretch starts at 1.5 s.
    nlohmann::json body = {{"text", "I'll send it. Budget 12%."},
                           {"words",
                            {{{"word", "I'll"}, {"start", 0.1}, {"end", 0.4}},
                             {{"word", "send"}, {"start", 0.4}, {"end", 0.6}, {"probability", 0.4}},
                             {{"word", "it."}, {"start", 0.6}, {"end", 0.9}},
                             {{"word", "Budget"}, {"start", 1.6}, {"end", 2.0}},
                             {{"word", "12%."}, {"start", 2.0}, {"end", 2.4}},
                             {{"start", 2.4}, {"end", 2.5}}}}};
    res.set_content(body.dump(), "application/json");
  });
  auto heard = transcribe_remote(server.endpoint(), track(), stretches(), Side::kYou,
                                 std::chrono::seconds(10));
  ASSERT_TRUE(heard) << heard.error();
  EXPECT_EQ(fields["response_format"], "verbose_json");
  EXPECT_EQ(fields["timestamp_granularities[]"], "word");
  EXPECT_FALSE(fields["model"].empty());
  EXPECT_EQ(wav_bytes, 44u + 2u * (2 * kSpeechRate + kSpeechRate / 2));
  ASSERT_EQ(heard->size(), 2u);
  const Utterance& first = (*heard)[0];
  EXPECT_EQ(first.side, Side::kYou);
  EXPECT_EQ(first.text, "i'll send it");
  EXPECT_NEAR(first.words[0].start_s, 1.1, 1e-6);
  EXPECT_NEAR(first.words[1].confidence, 0.4, 1e-9);
  EXPECT_GT(first.words[0].confidence, 0.8) << "no probability given: trusted";
  const Utterance& second = (*heard)[1];
  EXPECT_EQ(second.text, "budget twelve percent");
  EXPECT_NEAR(second.words[0].start_s, 10.1, 1e-6);
  EXPECT_NEAR(second.start_s, 10.0, 1e-6);
}

TEST(RemoteTranscriber, WordsPerSegmentAreReadToo) {
  StandIn server([](const httplib::Request&, httplib::Response& res) {
    nlohmann::json body = {
        {"segments",
         {{{"words",
            {{{"word", " hello"}, {"start", 0.0}, {"end", 0.5}, {"probability", 0.9}}}}}}}};
    res.set_content(body.dump(), "application/json");
  });
  auto heard = transcribe_remote(server.endpoint(), track(), stretches(), Side::kOthers,
                                 std::chrono::seconds(10));
  ASSERT_TRUE(heard) << heard.error();
  ASSERT_EQ(heard->size(), 1u);
  EXPECT_EQ((*heard)[0].text, "hello");
  EXPECT_EQ((*heard)[0].side, Side::kOthers);
}

TEST(RemoteTranscriber, AFailingServerIsAnErrorNamingTheTrack) {
  StandIn refusing([](const httplib::Request&, httplib::Response& res) {
    res.status = 500;
    res.set_content("{\"error\":\"model not loaded\"}", "application/json");
  });
  auto heard = transcribe_remote(refusing.endpoint(), track(), stretches(), Side::kOthers,
                                 std::chrono::seconds(10));
  ASSERT_FALSE(heard);
  EXPECT_NE(heard.error().find("system sound"), std::string::npos) << heard.error();

  StandIn garbled([](const httplib::Request&, httplib::Response& res) {
    res.set_content("not json", "text/plain");
  });
  EXPECT_FALSE(transcribe_remote(garbled.endpoint(), track(), stretches(), Side::kYou,
                                 std::chrono::seconds(10)));

  // Nothing listens there any more.
  TranscriberEndpoint gone;
  {
    StandIn closed([](const httplib::Request&, httplib::Response&) {});
    gone = closed.endpoint();
  }
  EXPECT_FALSE(transcribe_remote(gone, track(), stretches(), Side::kYou, std::chrono::seconds(5)));
  // No speech: nothing is sent and nothing is heard.
  auto none = transcribe_remote(gone, track(), {}, Side::kYou, std::chrono::seconds(5));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

}  // namespace

// Uploads to the deck service through libcurl against a stand-in service on 127.0.0.1:
// the request the service receives, the answer handed on, cancelling while the file goes
// out and while the service works, a service that stops taking the upload, failures that
// never carry the key, and a large file going out in blocks through the bridge while the
// main thread keeps answering, and an upload under way when the program quits.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <fcntl.h>
#include <atomic>

#include "app/linux/service_upload_curl.hpp"
#include "shell/tests/bridge_harness.hpp"
#include "shell/tests/temp_dir.hpp"
#include "shell/upload_records.hpp"
#include "upload_sink.hpp"

#if defined(__SANITIZE_ADDRESS__)
// Freed blocks of the stand-in service's reader would otherwise sit in AddressSanitizer's
// quarantine (256 MB by default) and hide what the upload itself holds.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=8";
}
#endif

namespace vantiro::desktop {
namespace {

namespace fs = std::filesystem;
using testing::ReceivedPart;
using testing::UploadSink;

constexpr std::string_view kKey = "key-7f3a-secret";

// What the page would see, as the events came; `cancel_when` plays the page giving up.
struct SeenEvents final : UploadEvents {
  std::function<bool(const SeenEvents&)> cancel_when = [](const SeenEvents&) { return false; };
  std::uint64_t sent_bytes = 0;
  std::uint64_t total = 0;
  int sending_calls = 0;
  bool all_sent = false;
  // When a byte last moved (or the upload began).
  std::chrono::steady_clock::time_point last_progress = std::chrono::steady_clock::now();
  std::optional<int> status;
  std::optional<std::uint64_t> length;
  std::string body;

  bool go_on() { return !cancel_when(*this); }
  bool sending(std::uint64_t sent, std::uint64_t of) override {
    EXPECT_GE(sent, sent_bytes);
    sent_bytes = sent;
    total = of;
    ++sending_calls;
    last_progress = std::chrono::steady_clock::now();
    return go_on();
  }
  bool sent() override {
    all_sent = true;
    return go_on();
  }
  bool answer_began(int s, std::optional<std::uint64_t> l) override {
    EXPECT_FALSE(status.has_value()) << "the answer began twice";
    status = s;
    length = l;
    return go_on();
  }
  bool answer_bytes(std::string_view bytes) override {
    EXPECT_TRUE(status.has_value()) << "bytes before the answer's status";
    body.append(bytes);
    return go_on();
  }
  bool waiting() override { return go_on(); }
  // The page's watchdog, much shortened: nothing has moved for a second and a half.
  bool still() const {
    return std::chrono::steady_clock::now() - last_progress > std::chrono::milliseconds(1500);
  }
};

class ServiceUploadTest : public ::testing::Test {
 protected:
  // A file of `size` bytes whose every byte depends on its offset.
  UploadRequest request_for(const std::string& url, std::uint64_t size) {
    const fs::path path = dir_ / "home/Vantiro/recordings/rec.mp4";
    std::string data(static_cast<std::size_t>(size), '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
      data[i] = static_cast<char>((i * 7 + i / 1000) & 0xFF);
    testing::write_file(path, data);
    expected_checksum_ = testing::fnv1a(data);
    UploadRequest request;
    request.url = url;
    request.api_key = std::string(kKey);
    request.file = std::make_shared<UniqueFd>(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    request.file_size = size;
    request.file_name = "vantiro_rec_1767000000000.mp4";
    request.file_type = "video/mp4";
    request.fields = {
        {"style", "professional"},
        {"max_slides", "10"},
        {"speaker_notes", "true"},
        {"slide_hints", "Meeting title: Q2 \"review\"\nFocus areas: Revenue, Hiring"}};
    return request;
  }

  testing::TempDir dir_;
  std::uint64_t expected_checksum_ = 0;
  CurlUploader uploader_;
};

TEST_F(ServiceUploadTest, TheServiceGetsTheFormInOrderWithTheKeyAndTheAnswerComesBack) {
  UploadSink sink(UploadSink::Hold::kNone, 200, "PK-deck-bytes");
  UploadRequest request = request_for(sink.url(), 3 * 1024 * 1024 + 17);
  SeenEvents seen;
  const Status done = uploader_.upload(request, seen);
  ASSERT_TRUE(done.ok()) << done.error();

  auto received = sink.requests();
  ASSERT_EQ(received.size(), 1u);
  const auto& got = received[0];
  EXPECT_TRUE(got.complete);
  EXPECT_EQ(got.api_key, kKey);
  EXPECT_EQ(got.expect, "");
  ASSERT_EQ(got.parts.size(), 5u);
  EXPECT_EQ(got.parts[0].name, "file");
  EXPECT_EQ(got.parts[0].filename, "vantiro_rec_1767000000000.mp4");
  EXPECT_EQ(got.parts[0].content_type, "video/mp4");
  EXPECT_EQ(got.parts[0].size, request.file_size);
  EXPECT_EQ(got.parts[0].checksum, expected_checksum_);
  std::vector<std::pair<std::string, std::string>> fields;
  for (std::size_t i = 1; i < got.parts.size(); ++i) {
    EXPECT_EQ(got.parts[i].filename, "") << got.parts[i].name;
    fields.emplace_back(got.parts[i].name, got.parts[i].value);
  }
  EXPECT_EQ(fields,
            (std::vector<std::pair<std::string, std::string>>{
                {"style", "professional"},
                {"max_slides", "10"},
                {"speaker_notes", "true"},
                {"slide_hints", "Meeting title: Q2 \"review\"\nFocus areas: Revenue, Hiring"}}));

  EXPECT_TRUE(seen.all_sent);
  EXPECT_EQ(seen.sent_bytes, seen.total);
  EXPECT_GT(seen.total, request.file_size);
  EXPECT_EQ(seen.status, 200);
  EXPECT_EQ(seen.length, 13u);
  EXPECT_EQ(seen.body, "PK-deck-bytes");
}

TEST_F(ServiceUploadTest, AFailureStatusIsAnAnswerLikeAnyOther) {
  UploadSink sink(UploadSink::Hold::kNone, 500, "{\"detail\":\"no audio\"}");
  UploadRequest request = request_for(sink.url(), 1000);
  SeenEvents seen;
  ASSERT_TRUE(uploader_.upload(request, seen).ok());
  EXPECT_EQ(seen.status, 500);
  EXPECT_EQ(seen.body, "{\"detail\":\"no audio\"}");
}

TEST_F(ServiceUploadTest, CancellingWhileTheFileGoesOutStopsTheTransfer) {
  UploadSink sink;
  UploadRequest request = request_for(sink.url(), 16 * 1024 * 1024);
  SeenEvents seen;
  seen.cancel_when = [](const SeenEvents& s) { return s.sending_calls > 0; };
  const Status done = uploader_.upload(request, seen);
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), kUploadCancelled);
  EXPECT_LT(seen.sent_bytes, seen.total);
  EXPECT_FALSE(seen.status.has_value());
  auto received = sink.requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_FALSE(received[0].complete);
}

TEST_F(ServiceUploadTest, CancellingWhileTheServiceWorksEndsTheWaitAtOnce) {
  UploadSink sink(UploadSink::Hold::kAfterBody);
  UploadRequest request = request_for(sink.url(), 200 * 1024);
  SeenEvents seen;
  // The page gives up while the service is still working, the whole file sent.
  seen.cancel_when = [](const SeenEvents& s) { return s.all_sent && s.still(); };
  const Status done = uploader_.upload(request, seen);
  // The service still holds the request: the upload did not wait for its answer.
  EXPECT_TRUE(sink.holding());
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), kUploadCancelled);
  EXPECT_FALSE(seen.status.has_value());
  EXPECT_TRUE(sink.requests()[0].complete);
}

TEST_F(ServiceUploadTest, AServiceThatStopsTakingTheFileLeavesTheProgressStillUntilThePageGivesUp) {
  UploadSink sink(UploadSink::Hold::kBeforeBody);
  UploadRequest request = request_for(sink.url(), 48 * 1024 * 1024);
  SeenEvents seen;
  // As the page's watchdog would once no byte has moved for a while.
  seen.cancel_when = [](const SeenEvents& s) { return s.still(); };
  const Status done = uploader_.upload(request, seen);
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), kUploadCancelled);
  EXPECT_TRUE(sink.holding());
  EXPECT_LT(seen.sent_bytes, request.file_size);
  EXPECT_FALSE(seen.all_sent);
  sink.release();
  EXPECT_FALSE(sink.requests()[0].complete);
}

TEST_F(ServiceUploadTest, AFailedTransferNamesItsCauseButNeverTheKey) {
  // A port nobody listens on: the service is gone.
  int closed_port = 0;
  {
    UploadSink gone;
    closed_port = std::stoi(gone.base_url().substr(gone.base_url().rfind(':') + 1));
  }
  UploadRequest request =
      request_for("http://127.0.0.1:" + std::to_string(closed_port) + "/ai/video-to-pptx", 10);
  SeenEvents seen;
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  const Status done = uploader_.upload(request, seen);
  const std::string printed =
      ::testing::internal::GetCapturedStderr() + ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(done.ok());
  EXPECT_NE(done.error(), kUploadCancelled);
  EXPECT_FALSE(done.error().empty());
  EXPECT_EQ(done.error().find(kKey), std::string::npos) << done.error();
  EXPECT_EQ(printed.find(kKey), std::string::npos) << printed;
  EXPECT_FALSE(seen.status.has_value());
}

long peak_rss_kb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A file much larger than the desktop should hold goes out in blocks: the process's peak
// memory grows by far less than the file, and while the service holds the upload the
// bridge's main thread still answers small calls.
TEST_F(ServiceUploadTest, ALargeFileStreamsThroughTheBridgeWhileTheMainThreadAnswers) {
  constexpr std::uint64_t kSize = 96ull * 1024 * 1024;
  const fs::path path = dir_ / "home/Vantiro/recordings/big.mp4";
  fs::create_directories(path.parent_path());
  {
    // Written a block at a time, so the test itself never holds the file.
    UniqueFd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    std::string block(1024 * 1024, '\0');
    for (std::uint64_t at = 0; at < kSize; at += block.size()) {
      for (std::size_t i = 0; i < block.size(); i += 4096)
        block[i] = static_cast<char>((at + i) / 4096);
      ASSERT_EQ(::write(out.get(), block.data(), block.size()), static_cast<ssize_t>(block.size()));
      expected_checksum_ =
          testing::fnv1a(block, at == 0 ? 1469598103934665603ull : expected_checksum_);
    }
  }
  UploadSink sink(UploadSink::Hold::kBeforeBody);
  FileScope scope((dir_ / "home").string(), {});
  testing::MainQueue queue;
  Bridge bridge(
      BridgeTargets{.scope = &scope, .uploader = &uploader_, .service_url = sink.base_url()},
      queue.dispatcher(), std::make_shared<ThreadPoolRunner>(2));

  const long rss_before = peak_rss_kb();
  std::optional<IpcResponse> upload_answer;
  const nlohmann::json args{
      {"url", sink.url()},
      {"path", "Vantiro/recordings/big.mp4"},
      {"file_name", "big.mp4"},
      {"file_type", "video/mp4"},
      {"fields", nlohmann::json::array({nlohmann::json::array({"style", "bold"})})},
      {"api_key", kKey}};
  bridge.handle({"service/upload", {}, args.dump()},
                [&](IpcResponse response) { upload_answer = std::move(response); });
  queue.run_until([&] { return upload_answer.has_value(); });
  ASSERT_EQ(upload_answer->status, 200);
  auto* stream = std::get_if<StreamBody>(&upload_answer->body);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->size, kUnsizedStream);

  // The transport reads the records on a worker of its own.
  std::string records;
  std::atomic<bool> finished = false;
  std::thread reader([&] {
    (void)stream->produce([&](std::string_view piece) {
      records.append(piece);
      return true;
    });
    finished = true;
  });
  while (!sink.holding())
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  for (int i = 0; i < 3; ++i) {
    testing::Answer home = testing::call(bridge, queue, "fs/home");
    EXPECT_EQ(home.status, 200);
    testing::Answer exists =
        testing::call(bridge, queue, "fs/exists", R"({"path":"Vantiro/recordings/big.mp4"})");
    EXPECT_EQ(exists.body, "true");
  }
  EXPECT_FALSE(finished.load()) << "the upload ended while the service held it";
  sink.release();
  reader.join();

  auto received = sink.requests();
  ASSERT_EQ(received.size(), 1u);
  ASSERT_TRUE(received[0].complete);
  ASSERT_EQ(received[0].parts.size(), 2u);
  EXPECT_EQ(received[0].parts[0].size, kSize);
  EXPECT_EQ(received[0].parts[0].checksum, expected_checksum_);
  // The records end with the answer's bytes and the end mark.
  EXPECT_TRUE(records.ends_with(upload_records::record(upload_records::kBytes, "deck") +
                                upload_records::record(upload_records::kEnd, "")));
  const long grown_mb = (peak_rss_kb() - rss_before) / 1024;
  EXPECT_LT(grown_mb, 32) << "the process grew by " << grown_mb << " MB for a 96 MB file";
}

// The program quits while an upload waits on a service that takes nothing: the page that
// read the records is gone but the read end of their socket stays open, as the transport's
// stream does once the main loop has stopped. Ending as the program ends (the uploads told
// to stop, then the bridge with its pool, then the uploader and the scope) cuts the transfer
// instead of waiting for it, and no producer is left running past the uploader.
TEST_F(ServiceUploadTest, QuittingDuringAnUploadCutsTheTransferBeforeTheUploaderGoes) {
  UploadSink sink(UploadSink::Hold::kBeforeBody);
  UploadRequest request = request_for(sink.url(), 48 * 1024 * 1024);
  auto scope = std::make_unique<FileScope>((dir_ / "home").string(), std::vector<std::string>{});
  auto uploader = std::make_unique<CurlUploader>();
  testing::MainQueue queue;
  auto bridge = std::make_unique<Bridge>(
      BridgeTargets{
          .scope = scope.get(), .uploader = uploader.get(), .service_url = sink.base_url()},
      queue.dispatcher(), std::make_shared<ThreadPoolRunner>(2));

  std::optional<IpcResponse> answer;
  const nlohmann::json args{{"url", sink.url()},
                            {"path", "Vantiro/recordings/rec.mp4"},
                            {"file_name", request.file_name},
                            {"file_type", "video/mp4"},
                            {"fields", nlohmann::json::array()},
                            {"api_key", kKey}};
  bridge->handle({"service/upload", {}, args.dump()},
                 [&](IpcResponse response) { answer = std::move(response); });
  queue.run_until([&] { return answer.has_value(); });
  ASSERT_EQ(answer->status, 200);
  auto* stream = std::get_if<StreamBody>(&answer->body);
  ASSERT_NE(stream, nullptr);

  // The transport: a socket pair, its producer on the bridge's pool; nobody reads the end.
  int ends[2] = {-1, -1};
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  UniqueFd reader(ends[0]);
  UniqueFd writer(ends[1]);
  std::atomic<bool> produced = false;
  bridge->workers().lock()->post([&, produce = std::move(stream->produce)]() {
    (void)produce([fd = writer.get()](std::string_view piece) {
      return ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) ==
             static_cast<ssize_t>(piece.size());
    });
    produced = true;
  });
  answer.reset();
  while (!sink.holding())
    std::this_thread::sleep_for(std::chrono::milliseconds(10));

  // The program's end, in its order.
  uploader->cancel_all();
  bridge.reset();
  EXPECT_TRUE(produced.load()) << "the upload still runs after the bridge and its pool went";
  uploader.reset();
  scope.reset();

  // Let go, the service finds the body cut short.
  sink.release();
  auto received = sink.requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_FALSE(received[0].complete);
  // The records never told the page the upload ended.
  std::string records(1 << 16, '\0');
  const ssize_t got = ::recv(reader.get(), records.data(), records.size(), MSG_DONTWAIT);
  records.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  EXPECT_FALSE(records.ends_with(upload_records::record(upload_records::kEnd, "")));
}

TEST_F(ServiceUploadTest, AnUploadStartedAfterTheProgramBeganToEndIsCancelledAtOnce) {
  UploadSink sink;
  UploadRequest request = request_for(sink.url(), 1024);
  SeenEvents seen;
  uploader_.cancel_all();
  const Status done = uploader_.upload(request, seen);
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), kUploadCancelled);
  EXPECT_EQ(seen.sending_calls, 0);
  EXPECT_TRUE(sink.requests(1, std::chrono::seconds(1)).empty());
}

}  // namespace
}  // namespace vantiro::desktop

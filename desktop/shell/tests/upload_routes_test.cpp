// The route that sends a file on disk to the deck service: what it refuses before anything
// leaves the machine (a path outside the file scope, another address than the service's,
// arguments that could end a header), that no refusal quotes the key, and how the
// transfer's events reach the page as records.
#include <gtest/gtest.h>

#include "bridge_harness.hpp"
#include "shell/upload_records.hpp"
#include "shell/upload_routes.hpp"
#include "temp_dir.hpp"

namespace vantiro::desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::string_view kKey = "key-7f3a-secret";
constexpr std::string_view kService = "http://127.0.0.1:8787";

// Plays back a script of events and keeps the request it was given.
class FakeUploader final : public ServiceUploader {
 public:
  std::function<Status(UploadEvents&)> script = [](UploadEvents& events) -> Status {
    if (!events.sending(100, 200) || !events.sending(200, 200) || !events.sent() ||
        !events.waiting() || !events.answer_began(200, 4) || !events.answer_bytes("deck"))
      return make_error(std::string(kUploadCancelled));
    return {};
  };
  std::optional<UploadRequest> seen;
  std::string file_bytes;

  Status upload(const UploadRequest& request, UploadEvents& events) override {
    seen = request;
    file_bytes.assign(request.file_size, '\0');
    EXPECT_EQ(::pread(request.file->get(), file_bytes.data(), file_bytes.size(), 0),
              static_cast<ssize_t>(file_bytes.size()));
    return script(events);
  }
};

struct Record {
  char kind;
  std::string payload;
  bool operator==(const Record&) const = default;
  friend void PrintTo(const Record& r, std::ostream* out) { *out << r.kind << " " << r.payload; }
};

std::vector<Record> parse(std::string_view stream) {
  std::vector<Record> records;
  while (stream.size() >= 5) {
    const auto byte = [&](int i) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(stream[i]));
    };
    const std::uint32_t length = byte(1) << 24 | byte(2) << 16 | byte(3) << 8 | byte(4);
    if (5 + length > stream.size())
      break;
    records.push_back({stream[0], std::string(stream.substr(5, length))});
    stream.remove_prefix(5 + length);
  }
  EXPECT_TRUE(stream.empty()) << "a record was cut short";
  return records;
}

class UploadRouteTest : public ::testing::Test {
 protected:
  UploadRouteTest() {
    testing::write_file(dir_ / "home/Vantiro/recordings/rec.mp4", "mp4-bytes");
    testing::write_file(dir_ / "elsewhere/secret.mp4", "not yours");
    fs::create_symlink(dir_ / "elsewhere/secret.mp4", dir_ / "home/link.mp4");
  }

  json args() const {
    return {{"url", std::string(kService) + "/ai/video-to-pptx"},
            {"path", "Vantiro/recordings/rec.mp4"},
            {"file_name", "rec.mp4"},
            {"file_type", "video/mp4"},
            {"fields", json::array({json::array({"style", "professional"}),
                                    json::array({"max_slides", "10"})})},
            {"api_key", kKey}};
  }

  testing::Answer call(const json& body) {
    return testing::call(bridge_, queue_, "service/upload", body.dump());
  }

  testing::TempDir dir_;
  FileScope scope_{(dir_ / "home").string(), {}};
  FakeUploader uploader_;
  testing::MainQueue queue_;
  Bridge bridge_{
      BridgeTargets{
          .scope = &scope_, .uploader = &uploader_, .service_url = std::string(kService) + "/"},
      queue_.dispatcher(), std::make_shared<ThreadPoolRunner>(1)};
};

TEST(ServiceAddress, OnlyTheServicesOwnPathsPass) {
  struct Case {
    std::string url;
    bool allowed;
  };
  const std::vector<Case> cases{
      {"http://127.0.0.1:8787/ai/video-to-pptx", true},
      {"http://127.0.0.1:8787/a-b_c.d~e", true},
      {"http://127.0.0.1:8787", false},
      {"http://127.0.0.1:8787/", false},
      {"http://127.0.0.1:87870/ai/video-to-pptx", false},
      {"http://127.0.0.1:8787.evil.example/ai", false},
      {"http://127.0.0.1:8787@evil.example/ai", false},
      {"https://127.0.0.1:8787/ai/video-to-pptx", false},
      {"http://evil.example/ai/video-to-pptx", false},
      {"http://127.0.0.1:8787/ai/../../etc", false},
      {"http://127.0.0.1:8787/ai/./x", false},
      {"http://127.0.0.1:8787//evil.example/x", false},
      {"http://127.0.0.1:8787/ai?to=evil", false},
      {"http://127.0.0.1:8787/ai#x", false},
      {"http://127.0.0.1:8787/ai%2F..", false},
      {"http://127.0.0.1:8787/ai\r\nX-Evil: 1", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto checked = check_service_address("http://127.0.0.1:8787/", c.url);
    EXPECT_EQ(checked.ok(), c.allowed) << c.url;
    if (checked) {
      EXPECT_EQ(*checked, c.url);
    }
  }
  EXPECT_FALSE(check_service_address("", "/ai/video-to-pptx").ok());
}

// Progress is thinned out by bytes, but a slow upload that moves still says so once the
// pause since the last record is over (the page would take silence for a stall).
TEST(UploadRecordWriter, ProgressGoesOutByStepsAndWheneverSomethingMovedAfterAPause) {
  struct Case {
    std::string name;
    std::chrono::milliseconds keepalive;
    std::vector<std::uint64_t> sent;  // a pause where 0
    std::string kinds;
  };
  const std::vector<Case> cases{
      {"steps only", std::chrono::hours(1), {10, 50, 120, 120, 0, 150, 1000}, "pp"},
      {"every move once the pause is over", std::chrono::milliseconds(0), {1, 2, 2, 0, 3}, "ppkkp"},
  };
  for (const auto& c : cases) {
    std::string kinds;
    const ChunkSink sink = [&](std::string_view record) {
      kinds.push_back(record[0]);
      return true;
    };
    UploadRecordWriter writer(sink, 100, c.keepalive);
    for (std::uint64_t sent : c.sent)
      EXPECT_TRUE(sent == 0 ? writer.waiting() : writer.sending(sent, 1000));
    EXPECT_EQ(kinds, c.kinds) << c.name;
  }
}

TEST_F(UploadRouteTest, TheTransferGetsTheResolvedFileAndTheFormAndThePageGetsItsRecords) {
  testing::Answer answer = call(args());
  ASSERT_EQ(answer.status, 200) << answer.body;
  ASSERT_TRUE(answer.streamed);
  ASSERT_TRUE(uploader_.seen.has_value());
  EXPECT_EQ(uploader_.seen->url, std::string(kService) + "/ai/video-to-pptx");
  EXPECT_EQ(uploader_.seen->api_key, kKey);
  EXPECT_EQ(uploader_.seen->file_name, "rec.mp4");
  EXPECT_EQ(uploader_.seen->file_type, "video/mp4");
  EXPECT_EQ(uploader_.seen->file_size, 9u);
  EXPECT_EQ(uploader_.file_bytes, "mp4-bytes");
  ASSERT_EQ(uploader_.seen->fields.size(), 2u);
  EXPECT_EQ(uploader_.seen->fields[0].name, "style");
  EXPECT_EQ(uploader_.seen->fields[1].value, "10");

  // Progress in steps, the pause only once a second has gone by, the answer and the end.
  EXPECT_EQ(parse(answer.body), (std::vector<Record>{{'p', R"({"sent":200,"total":200})"},
                                                     {'s', ""},
                                                     {'h', R"({"status":200,"length":4})"},
                                                     {'b', "deck"},
                                                     {'e', ""}}));
}

TEST_F(UploadRouteTest, AFailedTransferEndsWithItsTextAndACancelledOneWithNothing) {
  uploader_.script = [](UploadEvents& events) -> Status {
    (void)events.sending(10, 200);
    return make_error("Couldn't connect to server");
  };
  std::vector<Record> failed = parse(call(args()).body);
  ASSERT_FALSE(failed.empty());
  EXPECT_EQ(failed.back(), (Record{'f', R"("Couldn't connect to server")"}));

  uploader_.script = [](UploadEvents&) -> Status {
    return make_error(std::string(kUploadCancelled));
  };
  std::optional<IpcResponse> response;
  bridge_.handle({"service/upload", {}, args().dump()},
                 [&](IpcResponse r) { response = std::move(r); });
  queue_.run_until([&] { return response.has_value(); });
  std::string records;
  const Status produced = std::get<StreamBody>(response->body).produce([&](std::string_view p) {
    records.append(p);
    return true;
  });
  EXPECT_FALSE(produced.ok());
  EXPECT_EQ(records, "");
}

TEST_F(UploadRouteTest, RefusalsComeBeforeAnyTransferAndNeverQuoteTheKey) {
  struct Case {
    std::string name;
    std::function<void(json&)> change;
    int status;
  };
  const std::vector<Case> cases{
      {"another host", [](json& a) { a["url"] = "http://evil.example/ai/video-to-pptx"; }, 400},
      {"the service's address with a query",
       [](json& a) { a["url"] = std::string(kService) + "/ai?k=1"; }, 400},
      {"a path outside the allowed folders", [](json& a) { a["path"] = "../elsewhere/secret.mp4"; },
       403},
      {"an absolute path outside", [](json& a) { a["path"] = (std::string("/etc/passwd")); }, 403},
      {"a link leading outside", [](json& a) { a["path"] = "link.mp4"; }, 403},
      {"a folder", [](json& a) { a["path"] = "Vantiro/recordings"; }, 422},
      {"a missing file", [](json& a) { a["path"] = "Vantiro/recordings/gone.mp4"; }, 422},
      {"no key", [](json& a) { a.erase("api_key"); }, 400},
      {"a key that would end its header",
       [](json& a) { a["api_key"] = std::string(kKey) + "\r\nX-Evil: 1"; }, 400},
      {"a file name with a line break", [](json& a) { a["file_name"] = "a\r\nb.mp4"; }, 400},
      {"an empty file name", [](json& a) { a["file_name"] = ""; }, 400},
      {"a type with parameters", [](json& a) { a["file_type"] = "video/mp4; x=\"1\""; }, 400},
      {"a field that is not a pair",
       [](json& a) { a["fields"] = json::array({json::array({"style"})}); }, 400},
      {"a field with a number",
       [](json& a) {
         a["fields"] = json::array({json::array({"max_slides", 10})});
       },
       400},
      {"an unnamed field",
       [](json& a) {
         a["fields"] = json::array({json::array({"", "x"})});
       },
       400},
  };
  for (const auto& c : cases) {
    json body = args();
    c.change(body);
    testing::Answer answer = call(body);
    EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.body;
    EXPECT_FALSE(answer.streamed) << c.name;
    EXPECT_EQ(answer.body.find(kKey), std::string::npos) << c.name << ": " << answer.body;
  }
  EXPECT_FALSE(uploader_.seen.has_value()) << "a refused upload reached the transfer";
}

TEST_F(UploadRouteTest, LineBreaksInValuesGoAsTheWebviewsFormDataSendsThem) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"a\nb", "a\r\nb"},   {"a\r\nb", "a\r\nb"},     {"a\rb\n\n", "a\r\nb\r\n\r\n"},
      {"\n\r", "\r\n\r\n"}, {"no break", "no break"}, {"", ""}};
  for (const auto& [typed, sent] : cases) {
    json body = args();
    body["fields"] = json::array({json::array({"slide_hints", typed})});
    ASSERT_EQ(call(body).status, 200);
    ASSERT_EQ(uploader_.seen->fields.size(), 1u);
    EXPECT_EQ(uploader_.seen->fields[0].value, sent) << json(typed).dump();
  }
}

TEST_F(UploadRouteTest, AnUntypedFileGoesAsOctetStream) {
  json body = args();
  body["file_type"] = "";
  ASSERT_EQ(call(body).status, 200);
  EXPECT_EQ(uploader_.seen->file_type, "application/octet-stream");
}

}  // namespace
}  // namespace vantiro::desktop

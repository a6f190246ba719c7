// The ZIP reader on libzip through the bridge: listing and reading entries in the three
// forms, damaged archives, and entry names that could leave their folder.
#include <gtest/gtest.h>
#include <zip.h>

#include "app/linux/zip_archive_libzip.hpp"
#include "shell/base64.hpp"
#include "shell/tests/bridge_harness.hpp"
#include "shell/tests/temp_dir.hpp"

namespace vantiro::desktop {
namespace {

using nlohmann::json;
using testing::Answer;
using testing::call;

// Writes a real archive with libzip (deflated entries) and answers its bytes.
std::string make_archive(const std::filesystem::path& path,
                         const std::vector<std::pair<std::string, std::string>>& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(archive, nullptr);
  for (const auto& [name, data] : entries) {
    // libzip reads this buffer only when zip_close writes the archive, and the final 0 leaves the
    // memory with the caller, so `entries` must stay alive and unchanged until then.
    zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    EXPECT_GE(index, 0) << name;
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9);
  }
  EXPECT_EQ(zip_close(archive), 0);
  // zip_close is what writes the file, so its bytes can be read back only from here on.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test sends requests through a bridge over a real store and libzip opener, with its own
// temporary folder and the same four-entry archive. The bridge holds pointers to the scope, store
// and opener, so it is declared after them and destroyed before them.
class ZipReaderTest : public ::testing::Test {
 protected:
  ZipReaderTest() {
    std::filesystem::create_directories(dir_ / "home");
    // These 5015 bytes, nearly all one letter, deflate to far less, so a matching read shows that
    // the entry was really inflated.
    slide_xml_ = "<p:sld>" + std::string(5000, 'x') + "</p:sld>";
    // Two ordinary entries and two whose names would leave the folder. The file also stays on disk
    // inside the scope for the test that opens by path.
    archive_ =
        make_archive(dir_ / "home/deck.pptx", {{"ppt/slides/slide1.xml", slide_xml_},
                                               {"ppt/media/image1.png", testing::all_byte_values()},
                                               {"../x", "escape"},
                                               {"/etc/cron", "escape"}});
  }

  json open_bytes(const std::string& bytes) {
    Answer answer = call(bridge_, queue_, "zip/open", bytes);
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.json();
  }
  Answer read(std::int64_t handle, const std::string& entry, const std::string& as) {
    return call(bridge_, queue_, "zip/read",
                json{{"handle", handle}, {"entry", entry}, {"as", as}}.dump());
  }

  testing::TempDir dir_;
  testing::MainQueue queue_;
  // Member initialisers run before the constructor body, so the scope is built before the `home`
  // folder is created.
  FileScope scope_{(dir_ / "home").string(), {}};
  ZipStore store_;
  LibzipOpener opener_;
  std::shared_ptr<ThreadPoolRunner> workers_ = std::make_shared<ThreadPoolRunner>(2);
  Bridge bridge_{BridgeTargets{.scope = &scope_, .zips = &store_, .zip_opener = &opener_},
                 queue_.dispatcher(), workers_};
  std::string slide_xml_;
  std::string archive_;
};

TEST_F(ZipReaderTest, ListsAndReadsEntriesAsTextBytesAndBase64) {
  const json opened = open_bytes(archive_);
  const std::int64_t handle = opened["handle"].get<std::int64_t>();
  // The listing keeps archive order and leaves out "../x" and "/etc/cron", although the archive
  // holds both.
  EXPECT_EQ(opened["entries"], (json{"ppt/slides/slide1.xml", "ppt/media/image1.png"}));

  // Text and base64 arrive as JSON strings, while the bytes form is the raw answer body with its
  // own content type.
  EXPECT_EQ(read(handle, "ppt/slides/slide1.xml", "text").json(), slide_xml_);
  Answer bytes = read(handle, "ppt/media/image1.png", "bytes");
  EXPECT_EQ(bytes.content_type, "application/octet-stream");
  EXPECT_EQ(bytes.body, testing::all_byte_values());
  EXPECT_EQ(read(handle, "ppt/media/image1.png", "base64").json(),
            base64_encode(testing::all_byte_values()));

  EXPECT_EQ(call(bridge_, queue_, "zip/close", json{{"handle", handle}}.dump()).status, 200);
  EXPECT_EQ(store_.open_count(), 0u);
  // The same entry was readable before the close, so this 422 comes from the handle alone.
  Answer closed = read(handle, "ppt/slides/slide1.xml", "text");
  EXPECT_EQ(closed.status, 422);
  EXPECT_EQ(closed.json(), "unknown archive handle");
}

TEST_F(ZipReaderTest, ClearingDropsEveryArchive) {
  const std::int64_t first = open_bytes(archive_)["handle"].get<std::int64_t>();
  // Opening identical bytes again gives a handle of its own instead of sharing the first.
  const std::int64_t second = open_bytes(archive_)["handle"].get<std::int64_t>();
  EXPECT_NE(first, second);
  store_.clear();
  EXPECT_EQ(store_.open_count(), 0u);
  EXPECT_EQ(read(second, "ppt/slides/slide1.xml", "text").json(), "unknown archive handle");
}

TEST_F(ZipReaderTest, OpensAnArchiveByPathInsideTheScope) {
  // The request body is empty, and the relative path is found under `home`, where the fixture
  // wrote the archive.
  Answer opened = call(bridge_, queue_, "zip/open", "", {{"path", "deck.pptx"}});
  ASSERT_EQ(opened.status, 200) << opened.body;
  EXPECT_EQ(opened.json()["entries"].size(), 2u);
  // The bytes are the same as inside the scope, so the 403 can only come from where the file lies.
  testing::write_file(dir_ / "elsewhere/deck.pptx", archive_);
  Answer outside =
      call(bridge_, queue_, "zip/open", "", {{"path", (dir_ / "elsewhere/deck.pptx").string()}});
  EXPECT_EQ(outside.status, 403);
}

TEST_F(ZipReaderTest, RefusesEntriesThatLeaveTheirFolder) {
  const std::int64_t handle = open_bytes(archive_)["handle"].get<std::int64_t>();
  // The first two names exist in the archive and the other three do not, yet all get 400: the name
  // is judged before any lookup. Backslashes and a drive letter count as leaving the folder too.
  for (const char* name : {"../x", "/etc/cron", "a/../../x", "a\\..\\x", "C:/x"}) {
    Answer answer = read(handle, name, "text");
    EXPECT_EQ(answer.status, 400) << name;
    EXPECT_EQ(answer.json(), std::string("unsafe entry name: ") + name);
  }
  // An acceptable name that is merely absent gets 422 instead of 400.
  Answer missing = read(handle, "ppt/slides/slide9.xml", "text");
  EXPECT_EQ(missing.status, 422);
  EXPECT_EQ(missing.json(), "no such entry: ppt/slides/slide9.xml");
}

TEST_F(ZipReaderTest, AnswersDamagedArchivesWithTheReadersText) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The last case cuts into the 22-byte end record that closes a ZIP without a comment, so the
  // entry data is whole but the directory cannot be located.
  const Case cases[] = {
      {"not a ZIP", "%PDF-1.7 this is not an archive"},
      {"truncated", archive_.substr(0, archive_.size() / 2)},
      {"central directory cut", archive_.substr(0, archive_.size() - 10)},
  };
  for (const auto& item : cases) {
    Answer answer = call(bridge_, queue_, "zip/open", item.bytes);
    EXPECT_EQ(answer.status, 422) << item.what;
    // The wording is libzip's, so the test asks only that there is some.
    EXPECT_FALSE(answer.json().get<std::string>().empty()) << item.what;
  }
  // With neither bytes nor a path the request itself is bad: 400, not the 422 of a damaged
  // archive.
  EXPECT_EQ(call(bridge_, queue_, "zip/open", "").status, 400);
  EXPECT_EQ(store_.open_count(), 0u);
}

TEST_F(ZipReaderTest, RefusesBadReadArguments) {
  const std::int64_t handle = open_bytes(archive_)["handle"].get<std::int64_t>();
  EXPECT_EQ(read(handle, "ppt/slides/slide1.xml", "hex").status, 400);
  // A handle sent as the string "1" is refused for its type.
  EXPECT_EQ(call(bridge_, queue_, "zip/read", R"({"handle":"1","entry":"x","as":"text"})").status,
            400);
}

TEST(Base64Test, EncodesEveryRemainderLength) {
  using namespace std::string_literals;
  // Lengths 0 to 4 cover each remainder: one byte left over gives "==", two give "=", none gives
  // no padding. The s suffix keeps the NUL in the last input, which a plain C string would lose.
  const std::pair<std::string, std::string> cases[] = {
      {""s, ""s},        {"f"s, "Zg=="s},        {"fo"s, "Zm8="s},
      {"foo"s, "Zm9v"s}, {"foob"s, "Zm9vYg=="s}, {"\xff\xfe\x00"s, "//4A"s}};
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(base64_encode(input), expected) << input;
}

}  // namespace
}  // namespace vantiro::desktop

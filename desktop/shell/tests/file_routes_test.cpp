// The file service through the bridge: text and bytes round trips, folders, removal, the
// scope refusals (403) and the system's error texts (422).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "bridge_harness.hpp"
#include "shell/replacing_file.hpp"
#include "temp_dir.hpp"

namespace vantiro::desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::Answer;
using testing::call;

// Each test gets a fresh folder with two sides: `home`, which the scope allows, and `outside`,
// which it does not. Relative paths in requests count from `home`, so "Vantiro/a.txt" means
// `home/Vantiro/a.txt`.
class FileRoutesTest : public ::testing::Test {
 protected:
  FileRoutesTest() {
    fs::create_directories(dir_ / "home/Vantiro");
    testing::write_file(dir_ / "outside/secret.txt", "secret");
    // A link that sits inside the allowed folder but leads out of it, so a check on the path's
    // spelling alone would let "link/secret.txt" through.
    fs::create_symlink(dir_ / "outside", dir_ / "home/link");
  }
  Answer post(const std::string& route, const json& args) {
    return call(bridge_, queue_, route, args.dump());
  }

  testing::TempDir dir_;
  testing::MainQueue queue_;
  FileScope scope_{(dir_ / "home").string(), {}};
  std::shared_ptr<ThreadPoolRunner> workers_ = std::make_shared<ThreadPoolRunner>(2);
  Bridge bridge_{BridgeTargets{.scope = &scope_}, queue_.dispatcher(), workers_};
};

// One box: 32-bit size, type, payload.
std::string box(const std::string& type, const std::string& payload) {
  // The size counts the 8 header bytes as well: a payload of 8 gives 16, an empty one gives 8. It
  // is written with the highest byte first.
  const auto size = static_cast<std::uint32_t>(8 + payload.size());
  std::string bytes;
  for (int shift : {24, 16, 8, 0})
    bytes.push_back(static_cast<char>((size >> shift) & 0xFF));
  return bytes + type + payload;
}

// The test's own encoder, so that the route's base64 is not checked against itself. Three bytes
// become four digits and a short last group is padded: "Ma" gives "TWE=".
std::string base64_of(const std::string& bytes) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Without the cast a byte from 0x80 up could be sign-extended where `char` is signed, and
    // would overwrite the other bits of `n`.
    std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size())
      n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size())
      n |= static_cast<unsigned char>(bytes[i + 2]);
    out += digits[(n >> 18) & 63];
    out += digits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? digits[n & 63] : '=';
  }
  return out;
}

// A recording's boxes come without their media data, and a file cut off inside a box
// (a killed recorder) ends at the last box that is whole.
TEST_F(FileRoutesTest, Mp4BoxesLeaveOutTheMediaAndStopAtACutOffBox) {
  const std::string head = box("ftyp", "isom0000") + box("moov", std::string(40, 'm'));
  const std::string fragment = box("moof", std::string(24, 'f'));
  const std::string media = box("mdat", std::string(5000, 'x'));
  // An emptied box states its new size, 8, not the 5008 of the box in the file, so the answer can
  // be walked as a row of whole boxes.
  const std::string empty_mdat = box("mdat", "");
  struct Case {
    const char* name;
    std::string file;
    std::string boxes;
  };
  // "finished" is a file of 10144 bytes: a 64-byte head, then twice a 32-byte fragment and 5008
  // bytes of media. Its boxes shrink to 64 + 2 * (32 + 8) = 144 bytes. Padding is emptied just as
  // media is. A box whose stated size runs past the end of the file is dropped whole, header
  // included, and so is one that states less than its own 8-byte header, since no next box could
  // be found from it.
  const std::vector<Case> cases = {
      {"finished", head + fragment + media + fragment + media,
       head + fragment + empty_mdat + fragment + empty_mdat},
      {"padding", head + box("free", std::string(300, '\0')) + fragment + media,
       head + box("free", "") + fragment + empty_mdat},
      {"cut inside the media", head + fragment + media + fragment + media.substr(0, 1000),
       head + fragment + empty_mdat + fragment},
      {"cut inside a fragment header", head + fragment + media + fragment.substr(0, 20),
       head + fragment + empty_mdat},
      {"cut inside a box header", head + fragment + media + "\0\0", head + fragment + empty_mdat},
      {"a box claiming less than its header", head + std::string("\0\0\0\x04moof", 8), head},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    testing::write_file(dir_ / "home/Vantiro/recordings/rec.mp4", c.file);
    Answer answer = post("fs/mp4_boxes", {{"path", "Vantiro/recordings/rec.mp4"}});
    ASSERT_EQ(answer.status, 200) << c.name << ": " << answer.body;
    // `size` is the length of the whole file, cut-off tail included, even where `boxes` stops
    // earlier.
    EXPECT_EQ(answer.json(), (json{{"size", c.file.size()}, {"boxes", base64_of(c.boxes)}}))
        << c.name;
  }
  EXPECT_EQ(post("fs/mp4_boxes", {{"path", "link/secret.txt"}}).status, 403);
  EXPECT_EQ(post("fs/mp4_boxes", {{"path", "Vantiro/missing.mp4"}}).json(),
            "No such file or directory");
  // A folder is inside the scope, so it is refused as a system failure (422), not as a scope
  // refusal (403).
  EXPECT_EQ(post("fs/mp4_boxes", {{"path", "Vantiro"}}).status, 422);
}

TEST_F(FileRoutesTest, WritesAndReadsText) {
  const std::string text = "{\n  \"title\": \"Q3 review \xe2\x9c\x93\"\n}";
  EXPECT_EQ(post("fs/write_text", {{"path", "Vantiro/groups.json"}, {"text", text}}).status, 200);
  Answer read = post("fs/read_text", {{"path", "Vantiro/groups.json"}});
  EXPECT_EQ(read.status, 200);
  EXPECT_EQ(read.json(), text);
  EXPECT_EQ(post("fs/exists", {{"path", "Vantiro/groups.json"}}).json(), true);
  // A missing file is an ordinary answer here, not an error.
  EXPECT_EQ(post("fs/exists", {{"path", "Vantiro/nothing.json"}}).json(), false);
}

TEST_F(FileRoutesTest, CarriesBytesBothWays) {
  // 768 bytes with each value three times, NUL and invalid UTF-8 included, so treating the body as
  // text anywhere on the way would show.
  const std::string bytes = testing::all_byte_values();
  // Written by absolute path and read back by the relative one: both forms must lead to the same
  // file. The path travels in the query because the body is the file's content.
  const std::string absolute = (dir_ / "home/Vantiro/rec.mp4").string();
  Answer written = call(bridge_, queue_, "fs/write_bytes", bytes, {{"path", absolute}});
  EXPECT_EQ(written.status, 200) << written.body;
  Answer read = post("fs/read_bytes", {{"path", "Vantiro/rec.mp4"}});
  EXPECT_EQ(read.status, 200);
  EXPECT_EQ(read.content_type, "application/octet-stream");
  EXPECT_TRUE(read.streamed);
  EXPECT_EQ(read.body, bytes);
}

// Sorted because directory iteration has no fixed order. Hidden names are listed too, so a staging
// file left behind cannot escape the comparisons.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Keeps files from growing past `bytes` while it lives: a write beyond fails with "File
// too large", as a full disk fails a write part-way.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // By default this signal ends the process when a write passes the limit; ignored, it lets the
    // write fail with an error instead. Limit and signal handling both belong to the whole
    // process, so they reach the bridge's worker threads.
    old_signal_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limited = old_;
    // Only the soft limit is lowered. The hard one stays, because an unprivileged process could
    // not raise it again in the destructor.
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  // The limit goes back before the signal handling, so there is no moment when the lowered limit
  // could end the process.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_signal_);
  }
  // A copy would restore the old settings a second time, possibly in the middle of another
  // object's life.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*old_signal_)(int) = nullptr;
};

// A body arriving in pieces of `piece` bytes, fed as the transport feeds it (on the main
// thread, holding back while the pipe is full); `fail_after` bytes in, the transport fails.
Answer write_in_pieces(Bridge& bridge, testing::MainQueue& queue, const std::string& path,
                       const std::string& data, std::size_t piece,
                       std::optional<std::size_t> fail_after = std::nullopt) {
  // Room for two pieces: a push that brings the unread bytes up to the capacity is taken but tells
  // the producer to hold, so a body of many pieces can really meet the back pressure.
  auto pipe = std::make_shared<BodyPipe>(2 * piece);
  std::optional<Answer> answer;
  bridge.handle_body({"fs/write_bytes", {{"path", path}}, {}}, pipe,
                     [&answer](IpcResponse response) {
                       answer = Answer{response.status,
                                       response.content_type,
                                       std::get<std::string>(response.body),
                                       false,
                                       {},
                                       {}};
                     });
  std::size_t sent = 0;
  // A `std::function` rather than a plain lambda, because the wake-up callback has to call the
  // feeder again by name. It carries on from `sent`, wherever the last hold left it.
  std::function<void()> feed = [&] {
    // A worker that gives up, for instance on a full disk, abandons the pipe; feeding ends then
    // and the answer comes from the worker.
    while (!pipe->abandoned()) {
      // Tested between pieces and before the end of the data: with 256 KiB pieces and a failure at
      // 1 MiB, four pieces go out and then the pipe fails.
      if (fail_after && sent >= *fail_after)
        return pipe->fail("connection lost");
      if (sent >= data.size())
        return pipe->finish();
      const std::size_t size = std::min(piece, data.size() - sent);
      std::string next = data.substr(sent, size);
      // Counted before the push, because a push that returns false for a full pipe has still taken
      // its piece. Counting only accepted pushes would send that piece twice.
      sent += size;
      // The wake-up may come on the worker that made room, so it only queues the feeder. `sent` is
      // therefore touched on the main thread alone.
      if (!pipe->push(std::move(next),
                      [&queue, &feed] { queue.dispatcher()([&feed] { feed(); }); }))
        return;
    }
  };
  feed();
  queue.run_until([&answer] { return answer.has_value(); });
  return *answer;
}

// The first term repeats every 256 bytes; the second shifts it every 1000, so misplaced blocks can
// be told apart. Offsets 0 and 256 both hold 0, but offset 1024 holds 1.
std::string patterned(std::size_t size) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    data[i] = static_cast<char>((i * 13 + i / 1000) & 0xFF);
  return data;
}

// A file takes its new bytes only once all of them are there: a body that breaks off or a
// disk that fills up part-way leaves the old file as it was and nothing beside it.
TEST_F(FileRoutesTest, WritingBytesReplacesTheFileOnlyWhenTheBodyIsWhole) {
  const fs::path folder = dir_ / "home/Vantiro";
  const fs::path target = folder / "deck.pptx";
  // Not a multiple of the piece size: twelve pieces of 256 KiB and a last one of 11 bytes.
  const std::string data = patterned(3 * 1024 * 1024 + 11);
  struct Case {
    const char* name;
    std::optional<std::size_t> fail_after;  // the transport fails this far in
    std::optional<rlim_t> size_limit;       // the disk refuses files larger than this
    int status;
    std::string answer;
  };
  // Both failures strike after about a third of the data, when a good deal has already been
  // staged. The size limit lies 5 bytes past a piece boundary, so the disk gives out inside a
  // piece. Answers are compared as raw JSON, hence the inner quotes.
  const Case cases[] = {
      {"whole", std::nullopt, std::nullopt, 200, "null"},
      {"body broken off", 1024 * 1024, std::nullopt, 400,
       "\"cannot read the request: connection lost\""},
      {"disk full part-way", std::nullopt, 1024 * 1024 + 5, 422, "\"File too large\""},
  };
  for (const auto& c : cases) {
    // Restored for each case, since the first one replaces the content. The mode 0640 is set by
    // hand so that the check below is about permissions carried over from the old file.
    testing::write_file(target, "old deck");
    ::chmod(target.c_str(), 0640);
    // The limit lives only as long as this lambda. It must be gone before the next round writes
    // its files, and it is optional because two of the cases run without one.
    Answer answer = [&] {
      std::optional<FileSizeLimit> limit;
      if (c.size_limit)
        limit.emplace(*c.size_limit);
      return write_in_pieces(bridge_, queue_, "Vantiro/deck.pptx", data, 256 * 1024, c.fail_after);
    }();
    EXPECT_EQ(answer.status, c.status) << c.name;
    EXPECT_EQ(answer.body, c.answer) << c.name;
    const std::string now = read_file(target);
    // Compared inside EXPECT_TRUE so that a failure prints the size and not 3 MB of bytes.
    EXPECT_TRUE(now == (c.status == 200 ? data : "old deck"))
        << c.name << ": the file holds " << now.size() << " bytes";
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"deck.pptx"}) << c.name;
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u) << c.name << ": the file keeps its permissions";
  }
}

// The content is staged first, so the errors a plain create would give must still come out: a
// missing parent folder is not created, and a folder is not replaced by a file.
TEST_F(FileRoutesTest, WritingBytesRefusesAsCreatingTheFileWould) {
  struct Case {
    std::string path;
    int status;
    std::string error;
  };
  const Case cases[] = {
      {"Vantiro/no/such/folder.bin", 422, "No such file or directory"},
      {"Vantiro", 422, "Is a directory"},
      {"../evil.bin", 403, "path outside the allowed folders: ../evil.bin"},
  };
  for (const auto& c : cases) {
    Answer answer = call(bridge_, queue_, "fs/write_bytes", "bytes", {{"path", c.path}});
    EXPECT_EQ(answer.status, c.status) << c.path;
    EXPECT_EQ(answer.json(), c.error) << c.path;
  }
  // None of the refused writes may leave a staged file behind.
  EXPECT_EQ(names_in(dir_ / "home/Vantiro"), std::vector<std::string>{});
}

// Both ways of keeping the new content beside the file until it is whole: one with no
// name (where the file system has them) and one with a hidden name (where it does not).
TEST(ReplacingFileTest, LeavesTheOldFileUntilCommittedAndNothingBehindWhenDropped) {
  for (auto staging : {ReplacingFile::Staging::kUnnamed, ReplacingFile::Staging::kNamed}) {
    testing::TempDir dir;
    const fs::path target = dir / "slides.pptx";
    testing::write_file(target, "old");
    {
      // Goes out of scope without a commit, so its destructor has to discard the staged bytes; the
      // checks after the block see the folder as it was.
      auto dropped = ReplacingFile::open(target, staging);
      ASSERT_TRUE(dropped.ok()) << dropped.error();
      ASSERT_TRUE(dropped->write("never finished").ok());
      EXPECT_EQ(read_file(target), "old");
    }
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"slides.pptx"});
    EXPECT_EQ(read_file(target), "old");

    auto file = ReplacingFile::open(target, staging);
    ASSERT_TRUE(file.ok()) << file.error();
    // Two writes, to show that they append to one another and that neither shows in the target.
    ASSERT_TRUE(file->write("new ").ok());
    ASSERT_TRUE(file->write("content").ok());
    EXPECT_EQ(read_file(target), "old") << "not before the commit";
    ASSERT_TRUE(file->commit().ok());
    EXPECT_EQ(read_file(target), "new content");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"slides.pptx"});

    // With no old file to replace, the name must stay absent until the commit creates it.
    auto fresh = ReplacingFile::open(dir / "new.bin", staging);
    ASSERT_TRUE(fresh.ok()) << fresh.error();
    ASSERT_TRUE(fresh->write("x").ok());
    EXPECT_FALSE(fs::exists(dir / "new.bin"));
    ASSERT_TRUE(fresh->commit().ok());
    EXPECT_EQ(read_file(dir / "new.bin"), "x");
  }
}

TEST_F(FileRoutesTest, MakesListsAndRemovesFolders) {
  // Missing parents are created on the way: neither `meetings` nor `q3` exists yet.
  EXPECT_EQ(post("fs/mkdir", {{"path", "Vantiro/meetings/q3/previews"}}).status, 200);
  EXPECT_EQ(post("fs/mkdir", {{"path", "Vantiro/meetings/q3"}}).status, 200) << "existing is fine";
  post("fs/write_text", {{"path", "Vantiro/meetings/q3/metadata.json"}, {"text", "{}"}});
  Answer listed = post("fs/list", {{"path", "Vantiro/meetings/q3"}});
  // JSON arrays compare in order, so this also pins the listing's order: `metadata.json` before
  // `previews`.
  EXPECT_EQ(listed.json(), (json{{{"name", "metadata.json"}, {"is_dir", false}},
                                 {{"name", "previews"}, {"is_dir", true}}}));

  // Without `recursive` a folder that has content stays, and the system's own error text is passed
  // on.
  Answer not_empty = post("fs/remove", {{"path", "Vantiro/meetings/q3"}});
  EXPECT_EQ(not_empty.status, 422);
  EXPECT_EQ(not_empty.json(), "Directory not empty");
  EXPECT_EQ(post("fs/remove", {{"path", "Vantiro/meetings/q3"}, {"recursive", true}}).status, 200);
  EXPECT_FALSE(fs::exists(dir_ / "home/Vantiro/meetings/q3"));
}

TEST_F(FileRoutesTest, RemovingALinkLeavesItsTarget) {
  // The link itself lies inside the scope, so it may be removed, while a path that goes through
  // it, such as "link/secret.txt", is refused.
  EXPECT_EQ(post("fs/remove", {{"path", "link"}}).status, 200);
  // `symlink_status` looks at the link and does not follow it; a plain `exists` would also report
  // false for a link left dangling.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "home/link")));
  EXPECT_TRUE(fs::exists(dir_ / "outside/secret.txt"));
}

TEST_F(FileRoutesTest, AnswersRefusalsAndFailures) {
  struct Case {
    const char* route;
    json args;
    int status;
    std::string error;
  };
  const std::string outside = (dir_ / "outside/secret.txt").string();
  // Scope refusals come first, and `fs/exists` is among them: it must not reveal whether a file
  // outside is there. Then come the system's errors, then bad arguments. `rec.mp4` does not exist
  // in this test, so a 400 on those rows shows that arguments are checked before the file is
  // opened. A null length is a wrong value, not an absent one.
  const Case cases[] = {
      {"fs/read_text",
       {{"path", "link/secret.txt"}},
       403,
       "path outside the allowed folders: link/secret.txt"},
      {"fs/read_bytes", {{"path", outside}}, 403, "path outside the allowed folders: " + outside},
      {"fs/exists",
       {{"path", "../outside/secret.txt"}},
       403,
       "path outside the allowed folders: ../outside/secret.txt"},
      {"fs/write_text",
       {{"path", "../evil.txt"}, {"text", "x"}},
       403,
       "path outside the allowed folders: ../evil.txt"},
      {"fs/remove",
       {{"path", "link/secret.txt"}},
       403,
       "path outside the allowed folders: link/secret.txt"},
      {"fs/read_text", {{"path", "Vantiro/missing.txt"}}, 422, "No such file or directory"},
      {"fs/read_bytes", {{"path", "Vantiro"}}, 422, "Is a directory"},
      {"fs/write_text",
       {{"path", "Vantiro/no/such/folder.txt"}, {"text", "x"}},
       422,
       "No such file or directory"},
      {"fs/list", {{"path", "Vantiro/missing"}}, 422, "No such file or directory"},
      {"fs/remove", {{"path", "Vantiro/missing"}}, 422, "No such file or directory"},
      {"fs/read_text", json::object(), 400, "invalid argument `path`: expected a string"},
      {"fs/write_text",
       {{"path", "Vantiro/a.txt"}},
       400,
       "invalid argument `text`: expected a string"},
      {"fs/remove",
       {{"path", "Vantiro"}, {"recursive", "yes"}},
       400,
       "invalid argument `recursive`: expected a boolean"},
      {"fs/read_bytes",
       {{"path", "Vantiro/rec.mp4"}, {"offset", -1}},
       400,
       "invalid argument `offset`: expected a non-negative integer"},
      {"fs/read_bytes",
       {{"path", "Vantiro/rec.mp4"}, {"offset", "4"}},
       400,
       "invalid argument `offset`: expected a non-negative integer"},
      {"fs/read_bytes",
       {{"path", "Vantiro/rec.mp4"}, {"length", 1.5}},
       400,
       "invalid argument `length`: expected a non-negative integer"},
      {"fs/read_bytes",
       {{"path", "Vantiro/rec.mp4"}, {"offset", 0}, {"length", -4096}},
       400,
       "invalid argument `length`: expected a non-negative integer"},
      {"fs/read_bytes",
       {{"path", "Vantiro/rec.mp4"}, {"length", nullptr}},
       400,
       "invalid argument `length`: expected a non-negative integer"},
  };
  for (const auto& item : cases) {
    Answer answer = post(item.route, item.args);
    EXPECT_EQ(answer.status, item.status) << item.route << " " << item.args.dump();
    EXPECT_EQ(answer.json(), item.error) << item.route;
  }
  // For this route the path comes from the query, so leaving it out must be caught there, and the
  // scope applies to it as to a path in JSON.
  Answer no_path = call(bridge_, queue_, "fs/write_bytes", "x", {});
  EXPECT_EQ(no_path.status, 400);
  EXPECT_EQ(call(bridge_, queue_, "fs/write_bytes", "x", {{"path", outside}}).status, 403);
}

// A range of a file: the bytes asked for, cut at the file's end, with the whole file's size
// and version on every answer. The middle slice spans several of the stream's pieces.
TEST_F(FileRoutesTest, ReadsARangeOfBytesWithTheFilesSizeAndVersion) {
  const std::string data = patterned(600'000);
  testing::write_file(dir_ / "home/Vantiro/rec.mp4", data);
  struct Case {
    const char* name;
    json range;
    std::string bytes;
  };
  // Ranges are cut, never refused: from offset 500,000 a length of 1,000,000 yields the last
  // 100,000 bytes, and an offset at or past the end yields an empty body with status 200.
  const std::vector<Case> cases = {
      {"whole file without arguments", json::object(), data},
      {"a middle slice", {{"offset", 200'000}, {"length", 300'000}}, data.substr(200'000, 300'000)},
      {"an offset alone reads to the end", {{"offset", 599'990}}, data.substr(599'990)},
      {"a length past the end", {{"offset", 500'000}, {"length", 1'000'000}}, data.substr(500'000)},
      {"a length alone starts at 0", {{"length", 10}}, data.substr(0, 10)},
      {"offset at the end", {{"offset", 600'000}, {"length", 10}}, ""},
      {"offset past the end", {{"offset", 700'000}}, ""},
      {"length 0", {{"offset", 10}, {"length", 0}}, ""},
  };
  std::optional<std::string> version;
  for (const auto& c : cases) {
    json args = c.range;
    args["path"] = "Vantiro/rec.mp4";
    Answer answer = post("fs/read_bytes", args);
    ASSERT_EQ(answer.status, 200) << c.name << ": " << answer.body;
    EXPECT_TRUE(answer.streamed) << c.name;
    // The sizes are compared first because they make a readable message; the content check after
    // it prints no bytes.
    EXPECT_EQ(answer.body.size(), c.bytes.size()) << c.name;
    EXPECT_TRUE(answer.body == c.bytes) << c.name;
    // The size of the whole file, not of the slice, also when the slice is empty, so a reader can
    // plan its next range from any answer.
    EXPECT_EQ(answer.header("X-File-Size"), "600000") << c.name;
    const auto answered = answer.header("X-File-Version");
    ASSERT_TRUE(answered.has_value() && !answered->empty()) << c.name;
    // The file is left alone: every read names the same version.
    if (!version)
      version = answered;
    EXPECT_EQ(answered, version) << c.name;
  }
}

// The version tells a reader that the file it reads in parts was swapped or written
// meanwhile, whether the new file has the same size (another inode) or not.
TEST_F(FileRoutesTest, TheFilesVersionChangesWhenTheFileIsReplacedOrRewritten) {
  const fs::path file = dir_ / "home/Vantiro/rec.mp4";
  // A read of length 0 brings the headers without any content. A missing header turns into an
  // empty string, which the first ASSERT below catches.
  const auto version = [this] {
    Answer answer = post("fs/read_bytes", {{"path", "Vantiro/rec.mp4"}, {"length", 0}});
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.header("X-File-Version").value_or("");
  };
  testing::write_file(file, patterned(5000));
  const std::string first = version();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(version(), first);

  // Same size and same bytes, so only the file's identity differs. Both files exist at once before
  // the rename, which guarantees them different inodes.
  testing::write_file(dir_ / "home/Vantiro/rec.mp4.new", patterned(5000));
  fs::rename(dir_ / "home/Vantiro/rec.mp4.new", file);
  const std::string replaced = version();
  EXPECT_NE(replaced, first);

  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  // Rewritten with another size, so the change does not hang on the file's timestamps alone.
  testing::write_file(file, patterned(4000));
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  // Guards the test's own premise: if `write_file` put a new file in place, this would only repeat
  // the rename case.
  ASSERT_EQ(before.st_ino, after.st_ino) << "the file was meant to be written in place";
  const std::string rewritten = version();
  EXPECT_NE(rewritten, replaced);
  EXPECT_EQ(
      post("fs/read_bytes", {{"path", "Vantiro/rec.mp4"}, {"length", 0}}).header("X-File-Size"),
      "4000");
}

TEST_F(FileRoutesTest, AnswersTheHomeFolder) {
  // The folder is the one the scope was built with, not the home of the user who runs the tests.
  EXPECT_EQ(post("fs/home", json::object()).json(), (dir_ / "home").string());
}

}  // namespace
}  // namespace vantiro::desktop

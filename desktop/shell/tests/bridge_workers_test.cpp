// File and archive work runs on the bridge's workers: while one such call waits on the
// disk (a named pipe nobody writes yet, an archive reader held at a gate) the main thread
// still answers the small calls, and a large file goes out in bounded pieces.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "bridge_harness.hpp"
#include "temp_dir.hpp"

namespace vantiro::desktop {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::Answer;
using testing::call;

// A door the slow operation waits behind. It opens when the test says so, or after a
// long while at the latest, so that a bridge that blocks its main thread on the slow call
// fails the test instead of hanging it.
class Gate {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    wake_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::seconds(10), [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool open_ = false;
};

class GatedArchive final : public ZipArchive {
 public:
  std::vector<std::string> entry_names() const override { return {"slide1.xml"}; }
  Result<std::string> read(const std::string&) override { return std::string("<p:sld/>"); }
};

// An opener that takes as long as the gate stays shut (a huge deck being inflated).
class GatedOpener final : public ZipOpener {
 public:
  explicit GatedOpener(Gate& gate) : gate_(gate) {}
  Result<std::unique_ptr<ZipArchive>> open_bytes(std::string) override {
    gate_.wait();
    return std::unique_ptr<ZipArchive>(std::make_unique<GatedArchive>());
  }
  Result<std::unique_ptr<ZipArchive>> open_file(const std::string&) override {
    return make_error("not used");
  }

 private:
  Gate& gate_;
};

std::vector<CommandDef> small_commands() {
  std::vector<CommandDef> defs;
  defs.push_back({"get_settings", {}, Execution::kSync, [](const Args&) -> Reply {
                    return Json{{"ok", 1}};
                  }});
  return defs;
}

class BridgeWorkersTest : public ::testing::Test {
 protected:
  BridgeWorkersTest() { fs::create_directories(dir_ / "home/Vantiro"); }

  // Starts `route` (which waits behind the gate), answers small calls meanwhile, then opens
  // the gate and answers the slow call's result.
  Answer small_calls_pass_while(const std::string& route, const std::string& body,
                                const std::function<void()>& open_gate) {
    std::optional<IpcResponse> slow;
    bridge_.handle({route, {}, body},
                   [&slow](IpcResponse response) { slow = std::move(response); });

    // Answered on the main thread while the slow call still waits: a command, a main-thread
    // route and a file route on the other worker.
    Answer command = call(bridge_, queue_, "invoke/get_settings", "{}");
    EXPECT_EQ(command.json(), (json{{"ok", 1}}));
    EXPECT_EQ(call(bridge_, queue_, "fs/home").json(), (dir_ / "home").string());
    EXPECT_EQ(call(bridge_, queue_, "fs/exists", json{{"path", "Vantiro"}}.dump()).json(), true);
    EXPECT_FALSE(slow.has_value()) << "the small calls waited for " << route;

    open_gate();
    queue_.run_until([&slow] { return slow.has_value(); });
    auto* text = std::get_if<std::string>(&slow->body);
    return Answer{slow->status, slow->content_type, text ? *text : "", false, {}, {}};
  }

  testing::TempDir dir_;
  testing::MainQueue queue_;
  Gate gate_;
  FileScope scope_{(dir_ / "home").string(), {}};
  ZipStore store_;
  GatedOpener opener_{gate_};
  std::shared_ptr<ThreadPoolRunner> workers_ = std::make_shared<ThreadPoolRunner>(2);
  CommandTable commands_{small_commands(), workers_};
  Bridge bridge_{
      BridgeTargets{
          .commands = &commands_, .scope = &scope_, .zips = &store_, .zip_opener = &opener_},
      queue_.dispatcher(), workers_};
};

TEST_F(BridgeWorkersTest, SmallCallsAnswerWhileAFileReadWaitsOnTheDisk) {
  // Reading a named pipe waits until someone writes to it.
  const fs::path pipe = dir_ / "home/Vantiro/slow.txt";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::jthread writer([this, &pipe] {
    gate_.wait();
    std::ofstream(pipe) << "late text";
  });
  Answer slow = small_calls_pass_while("fs/read_text", json{{"path", "Vantiro/slow.txt"}}.dump(),
                                       [this] { gate_.open(); });
  EXPECT_EQ(slow.status, 200);
  EXPECT_EQ(slow.json(), "late text");
}

TEST_F(BridgeWorkersTest, SmallCallsAnswerWhileAnArchiveOpens) {
  Answer slow = small_calls_pass_while("zip/open", "PK-bytes", [this] { gate_.open(); });
  EXPECT_EQ(slow.status, 200);
  EXPECT_EQ(slow.json()["entries"], (json{"slide1.xml"}));
}

// A large file write goes to disk while its body still arrives: the small calls are
// answered meanwhile, and the file takes the new bytes once the body is complete.
TEST_F(BridgeWorkersTest, SmallCallsAnswerWhileALargeWriteArrives) {
  const fs::path target = dir_ / "home/Vantiro/rec.mp4";
  testing::write_file(target, "old");
  auto body = std::make_shared<BodyPipe>(1 << 20);
  std::optional<IpcResponse> written;
  bridge_.handle_body({"fs/write_bytes", {{"path", "Vantiro/rec.mp4"}}, {}}, body,
                      [&written](IpcResponse response) { written = std::move(response); });
  const std::string half(512 * 1024, 'r');
  EXPECT_TRUE(body->push(half, {}));

  EXPECT_EQ(call(bridge_, queue_, "invoke/get_settings", "{}").json(), (json{{"ok", 1}}));
  EXPECT_EQ(call(bridge_, queue_, "fs/exists", json{{"path", "Vantiro/rec.mp4"}}.dump()).json(),
            true);
  EXPECT_FALSE(written.has_value()) << "the write answered before its body was complete";
  EXPECT_EQ(testing::TempDir::read(target), "old") << "the file changed before the body was whole";

  EXPECT_TRUE(body->push(half, {}));
  body->finish();
  queue_.run_until([&written] { return written.has_value(); });
  EXPECT_EQ(written->status, 200);
  EXPECT_TRUE(testing::TempDir::read(target) == half + half);
}

TEST_F(BridgeWorkersTest, LargeFilesGoOutInBoundedPieces) {
  std::string data(3 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<char>((i * 7) & 0xFF);
  testing::write_file(dir_ / "home/Vantiro/rec.mp4", data);

  Answer read = call(bridge_, queue_, "fs/read_bytes", json{{"path", "Vantiro/rec.mp4"}}.dump());
  ASSERT_EQ(read.status, 200);
  EXPECT_TRUE(read.streamed);
  EXPECT_EQ(read.body, data);
  ASSERT_GE(read.pieces.size(), 12u);
  for (std::size_t piece : read.pieces)
    EXPECT_LE(piece, 256u * 1024u);
}

}  // namespace
}  // namespace vantiro::desktop

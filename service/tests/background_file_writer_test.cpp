// The upload's file writer: bytes arrive whole and in order whatever the pieces, a failed
// write is reported (at a later hand-off and by finish), and a writer dropped half-way
// stops without writing the rest.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "file_size_limit.hpp"
#include "util/background_file_writer.hpp"

namespace vantiro::service::testing {
namespace {

namespace fs = std::filesystem;

// Bytes without a short period, so that a buffer written twice, dropped or out of order
// does not compare equal by chance.
std::string pattern(std::size_t size) {
  std::string out(size, '\0');
  std::uint32_t x = 2463534242u;
  for (char& c : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class WriterFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = (fs::temp_directory_path() / "vantiro-writer-XXXXXX").string();
    UniqueFd made(::mkstemp(name.data()));
    ASSERT_TRUE(made.valid());
    path_ = name;
  }
  void TearDown() override { fs::remove(path_); }

  UniqueFd open_for_writing() const {
    return UniqueFd(::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  }

  fs::path path_;
};

TEST_F(WriterFile, PiecesOfEverySizeArriveWholeAndInOrder) {
  struct Case {
    std::size_t buffer_bytes;
    std::size_t total_bytes;
  };
  // A buffer of one byte hands off every byte; pieces range from none to several buffers.
  const Case cases[] = {{1, 3000},
                        {7, 20000},
                        {4096, 300000},
                        {65536, 1 << 20},
                        {BackgroundFileWriter::kDefaultBufferBytes,
                         3 * BackgroundFileWriter::kDefaultBufferBytes + 12345}};
  for (const Case& c : cases) {
    SCOPED_TRACE("buffer of " + std::to_string(c.buffer_bytes) + " bytes");
    const std::string bytes = pattern(c.total_bytes);
    BackgroundFileWriter writer(open_for_writing(), c.buffer_bytes);
    std::size_t at = 0;
    for (std::size_t i = 0; at < bytes.size(); ++i) {
      // 0, 1, odd sizes, exactly a buffer, and more than two buffers in one piece.
      const std::size_t sizes[] = {0, 1, 13, c.buffer_bytes, 4093, 2 * c.buffer_bytes + 3};
      const std::size_t n = std::min(sizes[i % std::size(sizes)], bytes.size() - at);
      ASSERT_TRUE(writer.append(bytes.data() + at, n));
      at += n;
      if (i % 5 == 4) {
        ASSERT_TRUE(writer.hand_off());  // a part of the form ended: a buffer not full
      }
    }
    ASSERT_TRUE(writer.finish().ok());
    const std::string written = read_all(path_);
    EXPECT_EQ(written.size(), bytes.size());
    EXPECT_TRUE(written == bytes);
  }
}

TEST_F(WriterFile, AnEmptyFile) {
  BackgroundFileWriter writer(open_for_writing(), 16);
  EXPECT_TRUE(writer.append("", 0));
  EXPECT_TRUE(writer.hand_off());
  const Status finished = writer.finish();
  EXPECT_TRUE(finished.ok()) << finished.error();
  EXPECT_TRUE(fs::exists(path_));
  EXPECT_EQ(fs::file_size(path_), 0U);
}

TEST_F(WriterFile, FinishesOnceAndTakesNothingAfter) {
  BackgroundFileWriter writer(open_for_writing(), 16);
  ASSERT_TRUE(writer.append("abc", 3));
  ASSERT_TRUE(writer.finish().ok());
  EXPECT_EQ(read_all(path_), "abc");
  EXPECT_FALSE(writer.append("def", 3));
  EXPECT_FALSE(writer.hand_off());
  EXPECT_FALSE(writer.finish().ok());
  EXPECT_EQ(read_all(path_), "abc");
}

// /dev/full takes no byte: every write fails with ENOSPC, as on a full disk.
UniqueFd dev_full() {
  return UniqueFd(::open("/dev/full", O_WRONLY | O_CLOEXEC));
}

TEST(BackgroundFileWriter, AFailedWriteFailsTheNextHandOffAndFinish) {
  constexpr std::size_t kBuffer = 4096;
  const std::string bytes = pattern(kBuffer);
  BackgroundFileWriter writer(dev_full(), kBuffer);
  // The first buffer goes to an idle writer; the second hand-off waits for that write,
  // which failed.
  EXPECT_TRUE(writer.append(bytes.data(), kBuffer));
  EXPECT_FALSE(writer.append(bytes.data(), kBuffer));
  EXPECT_FALSE(writer.append(bytes.data(), 1));
  EXPECT_FALSE(writer.hand_off());
  const Status finished = writer.finish();
  ASSERT_FALSE(finished.ok());
  EXPECT_NE(finished.error().find("No space left on device"), std::string::npos)
      << finished.error();
}

TEST(BackgroundFileWriter, AFailedLastWriteShowsInFinish) {
  BackgroundFileWriter writer(dev_full(), 4096);
  ASSERT_TRUE(writer.append("a few bytes", 11));  // never a whole buffer: written by finish
  const Status finished = writer.finish();
  ASSERT_FALSE(finished.ok());
  EXPECT_NE(finished.error().find("No space left on device"), std::string::npos)
      << finished.error();
}

TEST_F(WriterFile, AShortWriteThenTheFailureIsReported) {
  // The file may grow to 10000 bytes: the write that crosses it is cut short, the next
  // one fails, as when a disk fills in the middle of a buffer.
  constexpr std::size_t kLimit = 10000;
  const std::string bytes = pattern(64 * 1024);
  FileSizeLimit limit(kLimit);
  BackgroundFileWriter writer(open_for_writing(), 16 * 1024);
  bool took_all = true;
  for (std::size_t at = 0; at < bytes.size() && took_all; at += 1000)
    took_all = writer.append(bytes.data() + at, std::min<std::size_t>(1000, bytes.size() - at));
  EXPECT_FALSE(took_all);
  const Status finished = writer.finish();
  ASSERT_FALSE(finished.ok());
  EXPECT_NE(finished.error().find("File too large"), std::string::npos) << finished.error();
  EXPECT_TRUE(read_all(path_) == bytes.substr(0, kLimit));
}

TEST_F(WriterFile, DroppedHalfWayItStopsWithoutWritingTheRest) {
  constexpr std::size_t kBuffer = 64 * 1024;
  constexpr std::size_t kHandedOff = 10 * kBuffer;
  const std::string bytes = pattern(kHandedOff + kBuffer / 2);
  {
    BackgroundFileWriter writer(open_for_writing(), kBuffer);
    ASSERT_TRUE(writer.append(bytes.data(), bytes.size()));
    // Gone without finish(): the half buffer never reaches the writer; the last whole one
    // may or may not have been written.
  }
  const std::string written = read_all(path_);
  EXPECT_LE(written.size(), kHandedOff);
  EXPECT_GE(written.size(), kHandedOff - kBuffer);
  EXPECT_TRUE(written == bytes.substr(0, written.size()));
}

TEST(BackgroundFileWriter, DroppedInEveryStateItJoins) {
  // Each of these would hang the test if the destructor waited for something that never
  // comes: a writer waiting for its first buffer, one that failed, one writing.
  { BackgroundFileWriter idle(dev_full(), 16); }
  {
    BackgroundFileWriter failed(dev_full(), 16);
    EXPECT_FALSE(failed.append("0123456789abcdef0123456789abcdef", 32));
  }
  {
    const std::string bytes = pattern(8 << 20);
    BackgroundFileWriter writing(UniqueFd(::open("/dev/null", O_WRONLY | O_CLOEXEC)), 1 << 20);
    EXPECT_TRUE(writing.append(bytes.data(), bytes.size()));
  }
}

}  // namespace
}  // namespace vantiro::service::testing

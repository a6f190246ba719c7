// How the command input's bytes become lines: wherever the reads cut them, at the bound of
// the longest command, and with a line that never ends.
#include "line_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "command_loop.hpp"

namespace vantiro::recorder {
namespace {

namespace protocol = recorder_protocol;

// Hands out its bytes at most `chunk` at a time, then the end of input.
class ChunkedSource final : public ByteSource {
 public:
  // A chunk of 0 would look like the end of input at the first read, so the test passes 1 or more.
  ChunkedSource(std::string bytes, std::size_t chunk) : bytes_(std::move(bytes)), chunk_(chunk) {}
  std::size_t read_some(std::span<char> buffer) override {
    // The smallest of the three limits wins: "levels" with chunk 4 gives 4 bytes, then 2, then 0.
    // That 0 is how the end of input is reported. offset_ never passes the size, so the unsigned
    // subtraction cannot wrap.
    const std::size_t n = std::min({chunk_, buffer.size(), bytes_.size() - offset_});
    std::copy_n(bytes_.data() + offset_, n, buffer.data());
    offset_ += n;
    return n;
  }

 private:
  std::string bytes_;
  std::size_t chunk_;
  std::size_t offset_ = 0;
};

// What a reader hands out, with "<too long>" for a refused line.
std::vector<std::string> all_lines(LineReader& reader) {
  std::vector<std::string> lines;
  // Two layers are tested here: the outer one is empty at the end of input and ends the loop, the
  // inner one tells a line from a refusal. An empty line is a value, so it does not stop the loop.
  while (auto line = reader.read_line()) {
    if (*line)
      lines.push_back(line->value());
    else
      lines.push_back("<too long: " + line->error() + ">");
  }
  return lines;
}

// Each input runs at six read sizes and must give the same lines every time, so a result that
// depends on where a read ends shows up with the case's name and the read size.
TEST(LineReader, FindsEveryLineWhereverTheReadsCutIt) {
  // The slash counts as one of the path's bytes, hence one 'p' fewer.
  const std::string longest_path = "/" + std::string(protocol::kMaxPathBytes - 1, 'p');
  const std::string longest = std::string(protocol::kStart) + " " + longest_path;
  // The cases below sit exactly at the bound or one byte over it. If the constants stopped adding
  // up to start, one space and the longest path, those cases would test the wrong lengths, so the
  // test ends here.
  ASSERT_EQ(longest.size(), protocol::kMaxCommandLineBytes);
  const std::string refused = "<too long: line too long>";
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  // A CR is dropped only directly before an LF: inside a line, or last in the input, it stays. A
  // final LF does not produce an extra empty line.
  const std::vector<Case> cases = {
      {"LF, CR LF, empty lines and a last fragment",
       "start /tmp/a b.mp4\r\n\nlevels\nstop\rx\nlast",
       {"start /tmp/a b.mp4", "", "levels", "stop\rx", "last"}},
      {"a CR at the end of input stays", "stop\r", {"stop\r"}},
      {"nothing at all", "", {}},
      {"the longest command is taken", longest + "\nstop\n", {longest, "stop"}},
      {"its CR does not count against it", longest + "\r\nstop\n", {longest, "stop"}},
      {"unterminated at the bound is still a line", longest, {longest}},
      {"one byte more is refused", longest + "p\nstop\n", {refused, "stop"}},
      {"one byte more and a CR is refused", longest + "p\r\nstop\n", {refused, "stop"}},
      {"a long line, then commands",
       "start /" + std::string(3 * LineReader::kReadBytes + 17, 'x') + "\nlevels\nstop\n",
       {refused, "levels", "stop"}},
      {"two long lines in a row, each answered once",
       std::string(10'000, 'a') + "\n" + std::string(10'000, 'b') + "\r\nstop",
       {refused, refused, "stop"}},
      {"a long line cut off by the end of input",
       "levels\n" + std::string(10'000, 'z'),
       {"levels", refused}},
  };
  // One byte at a time puts every LF at a read boundary; 4096 is a whole read.
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
                                  std::size_t{4095}, LineReader::kReadBytes}) {
    for (const auto& c : cases) {
      // Source and reader are new for each run because both keep a position. The reader works from
      // the source, so the source is declared first and destroyed last.
      ChunkedSource source(c.bytes, chunk);
      LineReader reader(source);
      EXPECT_EQ(all_lines(reader), c.lines) << c.name << ", reads of " << chunk;
      // Nothing may be left behind after the last line, not even the tail of a refused one.
      EXPECT_EQ(reader.buffered_bytes(), 0u) << c.name << ", reads of " << chunk;
    }
  }
}

// Megabytes without a line break, as fast as the pipe gives them: what is held stays within
// one command's worth and one read, and the command after them is answered.
class EndlessLineSource final : public ByteSource {
 public:
  // The LF put in front of `after` is what finally ends the long line.
  EndlessLineSource(std::size_t line_bytes, std::string after)
      : line_bytes_(line_bytes), after_("\n" + std::move(after)) {}
  // Set separately because the reader needs the source to be constructed first. Until then
  // read_some skips the measurement.
  void watch(const LineReader& reader) { reader_ = &reader; }

  std::size_t read_some(std::span<char> buffer) override {
    // Measured on entry to each read, when the reader still holds whatever it kept from the reads
    // before.
    if (reader_)
      most_buffered = std::max(most_buffered, reader_->buffered_bytes());
    ++reads;
    // A read never mixes the long line with what follows: the last 'x' ends one read and the LF
    // starts the next.
    if (sent_ < line_bytes_) {
      const std::size_t n = std::min(buffer.size(), line_bytes_ - sent_);
      std::fill_n(buffer.data(), n, 'x');
      sent_ += n;
      return n;
    }
    // sent_ counts both parts, so what exceeds line_bytes_ is the position in after_. Once after_
    // is used up, n is 0 and the input ends.
    const std::size_t offset = sent_ - line_bytes_;
    const std::size_t n = std::min(buffer.size(), after_.size() - offset);
    std::copy_n(after_.data() + offset, n, buffer.data());
    sent_ += n;
    return n;
  }
  bool all_read() const { return sent_ == line_bytes_ + after_.size(); }

  std::size_t most_buffered = 0;
  std::size_t reads = 0;

 private:
  std::size_t line_bytes_;
  std::string after_;
  std::size_t sent_ = 0;
  const LineReader* reader_ = nullptr;
};

class CapturedReplies final : public ReplyOutput {
 public:
  // Copies the text, since a view need not stay valid after the call.
  void write_reply(std::string_view line) override { replies.emplace_back(line); }
  std::vector<std::string> replies;
};

// Records the paths it is asked to start and reports 0 from stop, which the expected DONE reply
// shows.
class IdleSession final : public RecordingSession {
 public:
  Status start(const std::string& path) override {
    starts.push_back(path);
    return {};
  }
  std::int64_t stop() override { return 0; }
  std::vector<std::string> starts;
};

TEST(LineReader, HoldsAtMostOneCommandOfALineThatNeverEnds) {
  constexpr std::size_t kLineBytes = 8 * 1024 * 1024;
  EndlessLineSource source(kLineBytes, "levels\nstop\n");
  LineReader reader(source);
  // Has to come before the loop runs, or most_buffered would stay 0 and the bound below would pass
  // without measuring anything.
  source.watch(reader);
  CapturedReplies output;
  IdleSession session;
  EXPECT_EQ(run_command_loop(reader, output, session), 0);

  EXPECT_TRUE(source.all_read());
  // With 4096-byte reads, 8 MiB takes at least 2048 of them, which shows that the line really
  // arrived in pieces.
  EXPECT_GE(source.reads, kLineBytes / LineReader::kReadBytes);
  // The extra byte leaves room for a CR after the longest command, which is still accepted.
  EXPECT_LE(source.most_buffered, protocol::kMaxCommandLineBytes + 1 + LineReader::kReadBytes);
  // One error for the whole 8 MiB, not one per read, and then both commands get their normal
  // replies.
  EXPECT_EQ(output.replies,
            (std::vector<std::string>{
                "ERR line too long",
                "LEVELS system=none microphone=none silent_system=none silent_microphone=none",
                "DONE 0 "}));
  EXPECT_TRUE(session.starts.empty());
}

}  // namespace
}  // namespace vantiro::recorder

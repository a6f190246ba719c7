// Receiving uploads: the streaming multipart reader on tricky bodies, fed in pieces of
// every size, and the upload endpoint's limits and answers through a real server.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "file_size_limit.hpp"
#include "http/buffered_server.hpp"
#include "http/multipart_parser.hpp"
#include "http/multipart_upload.hpp"
#include "test_service.hpp"
#include "util/background_file_writer.hpp"

namespace vantiro::service::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// At 14 characters, a boundary line opens with 16 bytes ("--" plus this) and a delimiter inside
// the body takes 18 with its leading CR LF. Some piece sizes below sit right at those lengths, so
// changing this text moves where they split.
const std::string kBoundary = "xYzZY-boundary";

// The trailing CR LF is not part of the value: it is the line end that the next boundary needs in
// front of it. Name and value go in unescaped, so a quote in a name would change the header.
std::string field(const std::string& name, const std::string& value) {
  return std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name +
         "\"\r\n\r\n" + value + "\r\n";
}

// Takes raw bytes, including zero bytes, because std::string carries its own length. As in
// field(), the last CR LF belongs to the boundary that must follow.
std::string file_part(const std::string& name, const std::string& filename,
                      const std::string& bytes) {
  return std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name +
         "\"; filename=\"" + filename + "\"\r\nContent-Type: video/mp4\r\n\r\n" + bytes + "\r\n";
}

// `last` must not exceed the text's size: the unsigned subtraction would wrap to a huge count and
// substr() would return the whole text uncut.
std::string cut(const std::string& text, std::size_t last) {
  return text.substr(0, text.size() - last);
}

// Has no CR LF of its own in front, since the part before it already ends with one. Leaving this
// out of a body gives the "final boundary missing" cases.
std::string closing() {
  return std::string("--") + kBoundary + "--\r\n";
}

struct Part {
  std::string name;
  std::string filename;
  std::string data;
  // Compares all three members, which lets EXPECT_EQ compare whole vectors of parts, order
  // included.
  friend bool operator==(const Part&, const Part&) = default;
};

// GoogleTest uses this to print a mismatch. It shows the data's size instead of its bytes, which
// may be binary; two parts that differ only in content therefore print alike.
std::ostream& operator<<(std::ostream& out, const Part& part) {
  return out << "{" << part.name << ", " << part.filename << ", " << part.data.size() << " bytes}";
}

struct Parsed {
  std::vector<Part> parts;
  // Starts true and is only ever and-ed with new results, so one refused piece leaves it false for
  // good.
  bool fed = true;  // every feed() returned true
  bool complete = false;
  bool malformed = false;
};

// Feeds `body` in pieces of `piece` bytes (0: all at once).
Parsed parse(const std::string& body, std::size_t piece) {
  Parsed out;
  MultipartParser parser(
      kBoundary,
      [&](const MultipartPartHeader& header) {
        // Adds the part with empty data before any of its bytes arrive. The data handler below
        // appends to the last part, so it relies on this handler having run first; back() on an
        // empty vector would be undefined.
        out.parts.push_back(Part{header.name, header.filename, ""});
        return true;
      },
      [&](const char* data, std::size_t length) {
        // Appends because one part's data can come in several calls when the body is fed in small
        // pieces. How many calls there are is left open; only the joined bytes are compared.
        out.parts.back().data.append(data, length);
        return true;
      });
  // Piece 0 becomes the body's full size, giving a single feed() call. The minimum of 1 keeps the
  // step from being zero for an empty body.
  const std::size_t step = piece == 0 ? std::max<std::size_t>(body.size(), 1) : piece;
  for (std::size_t at = 0; at < body.size(); at += step)
    out.fed = parser.feed(body.data() + at, std::min(step, body.size() - at)) && out.fed;
  // Asked only after the last piece, since a body that simply stops is not an error to feed(): it
  // shows up here as not complete and not malformed.
  out.complete = parser.complete();
  out.malformed = parser.malformed();
  return out;
}

TEST(MultipartParser, TrickyBodiesInPiecesOfEverySize) {
  // Bytes that look like a boundary without being one: no line end before it, half of
  // it, a bare LF or CR before it, and the boundary's text alone.
  const std::string lookalike = std::string("a\r\n--xYzZY-boundar") + "\n--" + kBoundary + "\r--" +
                                kBoundary + " --" + kBoundary + "\r\n-\r\n\r\r\n";
  // 7 shares no factor with 256, so any 256 consecutive values of i give each byte value once. The
  // 600 bytes run through them twice and 88 further, with CR, LF and dashes among them.
  std::string binary;
  for (int i = 0; i < 600; ++i)
    binary += static_cast<char>(i * 7 % 256);
  struct Case {
    std::string what;
    std::string body;
    // What the handlers should have received, compared only when the body is not malformed. The
    // "garbage" row lists a part, but that list goes unchecked.
    std::vector<Part> parts;
    bool complete;
    bool malformed;
  };
  // Two rows depend on exact cuts. Taking 5 bytes off a part ending in "abcdef" CR LF removes
  // "def" and the line end, leaving "abc". The first 40 bytes of a file part are 18 for the
  // boundary line and 22 of header, ending at the "f" of "form-data", so no part is announced.
  // Where the final boundary is missing, the data is still "abc" without the CR LF, which could
  // have begun a boundary. The padding alone fills kMaxHeaderBytes, so the names around it push
  // the headers over.
  const Case cases[] = {
      {"fields and a file, in the order sent",
       field("title", "Weekly") + file_part("file", "a.mp4", "MP4DATA") + field("dpi", "150") +
           closing(),
       {{"title", "", "Weekly"}, {"file", "a.mp4", "MP4DATA"}, {"dpi", "", "150"}},
       true,
       false},
      {"boundary-like text inside the data",
       file_part("file", "b.mp4", lookalike) + closing(),
       {{"file", "b.mp4", lookalike}},
       true,
       false},
      {"binary data with every byte value",
       file_part("file", "c.bin", binary) + closing(),
       {{"file", "c.bin", binary}},
       true,
       false},
      {"a preamble before the first boundary and an epilogue after the last",
       "This is a preamble.\r\n" + field("a", "1") + closing() + "epilogue\r\n--" + kBoundary,
       {{"a", "", "1"}},
       true,
       false},
      {"a closing boundary without a line end after it",
       field("a", "1") + "--" + kBoundary + "--",
       {{"a", "", "1"}},
       true,
       false},
      {"spaces between a boundary and its line end",
       std::string("--") + kBoundary + "  \r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1" +
           "\r\n--" + kBoundary + "--",
       {{"a", "", "1"}},
       true,
       false},
      {"quoted names with a semicolon and an escaped quote, other headers ignored",
       std::string("--") + kBoundary +
           "\r\ncontent-disposition: form-data; filename=\"x\\\"y;z.mp4\"; name=\"file\"\r\n"
           "Content-Transfer-Encoding: binary\r\n\r\nv\r\n" +
           closing(),
       {{"file", "x\"y;z.mp4", "v"}},
       true,
       false},
      {"an empty file",
       file_part("file", "e.mp4", "") + closing(),
       {{"file", "e.mp4", ""}},
       true,
       false},
      {"the final boundary missing",
       field("a", "1") + file_part("file", "f.mp4", "abc"),
       {{"a", "", "1"}, {"file", "f.mp4", "abc"}},
       false,
       false},
      {"cut off inside a part's data",
       field("a", "1") + cut(file_part("file", "f.mp4", "abcdef"), 5),
       {{"a", "", "1"}, {"file", "f.mp4", "abc"}},
       false,
       false},
      {"cut off inside a part's headers",
       field("a", "1") + file_part("file", "f.mp4", "x").substr(0, 40),
       {{"a", "", "1"}},
       false,
       false},
      {"no boundary at all", "this is not multipart at all", {}, false, false},
      {"a part that names no field",
       std::string("--") + kBoundary + "\r\nContent-Type: text/plain\r\n\r\nx\r\n" + closing(),
       {},
       false,
       true},
      {"a part header without a colon",
       std::string("--") + kBoundary + "\r\nContent-Disposition form-data\r\n\r\nx\r\n" + closing(),
       {},
       false,
       true},
      {"a disposition that is not form-data",
       std::string("--") + kBoundary +
           "\r\nContent-Disposition: attachment; name=\"a\"\r\n\r\nx\r\n" + closing(),
       {},
       false,
       true},
      {"something other than a line end after a boundary",
       field("a", "1") + "--" + kBoundary + "garbage\r\n",
       {{"a", "", "1"}},
       false,
       true},
      {"part headers longer than allowed",
       std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"a\"\r\nX-Pad: " +
           std::string(MultipartParser::kMaxHeaderBytes, 'p') + "\r\n\r\nx\r\n" + closing(),
       {},
       false,
       true},
  };
  // The outcome must not depend on how the body is split. Pieces of 1 to 3 bytes cut inside CR LF
  // pairs and dashes, 16 is the length of "--" plus the boundary, and 17 is one short of the
  // delimiter with its CR LF.
  for (const Case& c : cases) {
    // Whole, then in pieces small enough to split every boundary and header line.
    for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3},
                              std::size_t{7}, std::size_t{16}, std::size_t{17}, std::size_t{64}}) {
      SCOPED_TRACE(c.what + ", pieces of " + std::to_string(piece));
      const Parsed got = parse(c.body, piece);
      EXPECT_EQ(got.complete, c.complete);
      EXPECT_EQ(got.malformed, c.malformed);
      // A truncated body still feeds successfully; a malformed one makes some feed() call return
      // false.
      EXPECT_EQ(got.fed, !c.malformed);
      // How many parts reach the handlers before a fault is noticed is not pinned down for
      // malformed bodies.
      if (!c.malformed) {
        EXPECT_EQ(got.parts, c.parts);
      }
    }
  }
}

TEST(MultipartParser, AHandlerThatRefusesStopsTheReading) {
  int parts = 0;
  // The header handler accepts the first part (1 < 2) and refuses the second (2 < 2 is false). A
  // count of 3 would mean the parser went on to part "c" after the refusal.
  MultipartParser parser(
      kBoundary, [&](const MultipartPartHeader&) { return ++parts < 2; },
      [](const char*, std::size_t) { return true; });
  const std::string body = field("a", "1") + field("b", "2") + field("c", "3") + closing();
  EXPECT_FALSE(parser.feed(body.data(), body.size()));
  EXPECT_EQ(parts, 2);
  // A refusal by the caller is kept apart from a fault in the body: feed() fails, yet the body is
  // neither malformed nor complete.
  EXPECT_FALSE(parser.malformed());
  EXPECT_FALSE(parser.complete());

  std::size_t seen = 0;
  // Needs a parser of its own because the first one has already stopped. This one accepts the
  // headers and refuses at the first data.
  MultipartParser data_refused(
      kBoundary, [](const MultipartPartHeader&) { return true; },
      [&](const char*, std::size_t length) {
        seen += length;
        return false;
      });
  EXPECT_FALSE(data_refused.feed(body.data(), body.size()));
  // The first part's value is "1", a single byte. More would mean that the data of "b" or "c" was
  // still delivered after the refusal.
  EXPECT_EQ(seen, 1U);
}

TEST(MultipartParser, BoundaryFromTheContentType) {
  // The type matches in any letter case, a quoted boundary may hold a space and a semicolon, and
  // leading dashes belong to the value. An empty boundary counts as none, and 71 characters is one
  // over the 70 that the multipart standard allows.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"multipart/form-data; boundary=abc", "abc"},
      {"Multipart/Form-Data;boundary=\"a b;c\"", "a b;c"},
      {"multipart/form-data; charset=utf-8; boundary=----x", "----x"},
      {"multipart/form-data", std::nullopt},
      {"multipart/form-data; boundary=", std::nullopt},
      {"multipart/form-data; boundary=" + std::string(71, 'b'), std::nullopt},
      {"multipart/mixed; boundary=abc", std::nullopt},
      {"application/json", std::nullopt},
  };
  for (const auto& [type, boundary] : cases)
    EXPECT_EQ(multipart_boundary(type), boundary) << type;
}

// The endpoint's side: a server with one route that receives a form and answers what it
// got, or the failure.
class UploadEndpoint : public ::testing::Test {
 protected:
  // The order matters: the folder and the route must be in place before the server listens, and
  // the port is bound first so that the tests know where to connect.
  void SetUp() override {
    scratch_ = make_temp_folder("vantiro-upload-");
    server_.Post("/upload", [this](const httplib::Request& req, httplib::Response& res,
                                   const httplib::ContentReader& reader) {
      // limits() is read anew for each request, so a test can change them after the server has
      // started.
      auto form = receive_upload(req, res, reader, scratch_, "file", limits());
      if (!form) {
        res.status = form.failure().status;
        res.set_content(json{{"error", form.failure().message}}.dump(), "application/json");
        return;
      }
      // Reads the stored file back while the form is still in scope. The tests expect the scratch
      // folder to be empty once the answer has arrived, so they cannot look at the file
      // themselves.
      std::ifstream in(form->file, std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      {
        std::lock_guard lock(mutex_);
        last_file_ = bytes.str();
      }
      // Starts as an object, so that a form without fields answers {} and not null.
      json fields = json::object();
      for (const auto& [name, value] : form->fields)
        fields[name] = value;
      res.set_content(
          json{{"file_name", form->file_name}, {"file_bytes", form->file_bytes}, {"fields", fields}}
              .dump(),
          "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    // If binding fails, the fatal assertion leaves SetUp() before the thread exists. TearDown()
    // still runs, which is why it checks joinable().
    ASSERT_GT(port_, 0);
    // listen_after_bind() blocks until the server is stopped, so it gets a thread of its own; the
    // loop below waits until it is really running.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running())
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  void TearDown() override {
    // Stopping makes the listening call return, which lets the join finish. The folder goes last,
    // when no handler can still be using it.
    server_.stop();
    if (thread_.joinable())
      thread_.join();
    fs::remove_all(scratch_);
  }

  // Sends `body` with a length, or in chunks of `chunk` bytes when `chunk` > 0.
  httplib::Result post(const std::string& body, std::size_t chunk = 0,
                       const std::string& type = std::string("multipart/form-data; boundary=") +
                                                 kBoundary) {
    httplib::Client client("127.0.0.1", port_);
    if (chunk == 0)
      return client.Post("/upload", body, type.c_str());
    std::size_t sent = 0;
    // With no length given, httplib sends the body with chunked transfer encoding. The call
    // returns only when the exchange is over, so the lambda may hold references to `body` and
    // `sent`.
    return client.Post(
        "/upload",
        [&, chunk](size_t, httplib::DataSink& sink) {
          // The last piece takes what is left: a body of 2000 bytes in chunks of 777 goes out as
          // 777, 777 and 446, and then done() ends it.
          const std::size_t n = std::min(chunk, body.size() - sent);
          sink.write(body.data() + sent, n);
          sent += n;
          if (sent == body.size())
            sink.done();
          return true;
        },
        type.c_str());
  }

  // Returns a copy made under the lock, so the caller can compare it while the server's thread is
  // free to write again.
  std::string last_file() {
    std::lock_guard lock(mutex_);
    return last_file_;
  }
  UploadLimits limits() {
    std::lock_guard lock(mutex_);
    return limits_;
  }
  void set_max_file_bytes(std::uintmax_t bytes) {
    std::lock_guard lock(mutex_);
    limits_.max_file_bytes = bytes;
  }

  fs::path scratch_;
  std::mutex mutex_;  // guards last_file_, written by the server's thread, and limits_
  std::string last_file_;
  // Small enough to exceed cheaply: 1 MiB for the file, 1024 bytes for a field and four fields.
  // The refusal cases and their messages ("1 KB", "1 MB") depend on these numbers.
  UploadLimits limits_{1 << 20, 1024, 4};
  BufferedServer server_;
  int port_ = 0;
  std::thread thread_;
};

TEST_F(UploadEndpoint, KeepsTheFileByteForByteAndTheFields) {
  // 131 is odd, so the pattern runs through all 256 byte values and any change of text mode or
  // encoding would show.
  std::string video;
  for (int i = 0; i < 300000; ++i)
    video += static_cast<char>((i * 131) % 256);
  // Boundary-like text in the middle of the file, split across the network's pieces.
  video.insert(150000, std::string("\n--") + kBoundary + "\r\n\r\n--" + kBoundary.substr(0, 5));
  // The byte before the inserted text is 149999 * 131 % 256 = 77, not a CR, so the full boundary
  // there follows a bare LF and is data. The second one does follow CR LF but has only 5 of the 14
  // characters, and must be given back as data too.
  const std::string body = field("style", "bold") + file_part("file", "talk.mp4", video) +
                           field("dpi", "150") + closing();
  for (std::size_t chunk : {std::size_t{0}, std::size_t{1000}, std::size_t{4093}}) {
    SCOPED_TRACE("chunk " + std::to_string(chunk));
    auto res = post(body, chunk);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body.substr(0, 300);
    // The false turns exceptions off: text that is not JSON gives a discarded value, which the
    // is_object() check reports as a failure.
    const json got = json::parse(res->body, nullptr, false);
    ASSERT_TRUE(got.is_object());
    EXPECT_EQ(got["file_name"], "talk.mp4");
    EXPECT_EQ(got["file_bytes"], video.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print 300 KB of binary.
    EXPECT_TRUE(last_file() == video);
    // The extra parentheses keep the commas inside the braces from being taken as macro arguments.
    // The value 150 comes back as text, as it was sent.
    EXPECT_EQ(got["fields"], (json{{"style", "bold"}, {"dpi", "150"}}));
  }
  EXPECT_TRUE(fs::is_empty(scratch_));
}

TEST_F(UploadEndpoint, RefusesWithTheSameAnswers) {
  struct Case {
    std::string what;
    std::string body;
    int status;
    std::string error;
  };
  const std::string type = std::string("multipart/form-data; boundary=") + kBoundary;
  // The limit cases go just past the edge: 1025 bytes against 1024, five fields against four, and
  // a file of 1 MiB plus one byte. Repeated and surplus fields share one message.
  const Case cases[] = {
      {"no file", field("style", "bold") + closing(), 400, "The form has no \"file\" field."},
      {"an empty file", file_part("file", "a.mp4", "") + closing(), 400,
       "The uploaded file is empty."},
      {"two files", file_part("file", "a.mp4", "1") + file_part("file", "b.mp4", "2") + closing(),
       400, "The form carries more than one \"file\"."},
      {"a repeated field",
       field("a", "1") + field("a", "2") + file_part("file", "a.mp4", "1") + closing(), 400,
       "The form has too many or repeated fields."},
      {"too many fields",
       field("a", "1") + field("b", "1") + field("c", "1") + field("d", "1") + field("e", "1") +
           file_part("file", "a.mp4", "1") + closing(),
       400, "The form has too many or repeated fields."},
      {"a field over its limit",
       field("a", std::string(1025, 'x')) + file_part("file", "a.mp4", "1") + closing(), 413,
       "A form field is larger than 1 KB."},
      {"a file over its limit, found while reading",
       file_part("file", "a.mp4", std::string((1 << 20) + 1, 'x')) + closing(), 413,
       "The upload is larger than 1 MB."},
      {"the final boundary missing", file_part("file", "a.mp4", "abc"), 400,
       "The upload is not a well-formed multipart form."},
      {"a part that names no field",
       std::string("--") + kBoundary + "\r\nContent-Type: text/plain\r\n\r\nx\r\n" + closing(), 400,
       "The upload is not a well-formed multipart form."},
  };
  for (const Case& c : cases) {
    // Each body goes out with a length and in chunks, and both must give the same status and text,
    // whatever the server knows in advance.
    for (std::size_t chunk : {std::size_t{0}, std::size_t{777}}) {
      SCOPED_TRACE(c.what + (chunk ? ", chunked" : ", with a length"));
      auto res = post(c.body, chunk);
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, c.status);
      const json got = json::parse(res->body, nullptr, false);
      ASSERT_TRUE(got.is_object()) << res->body.substr(0, 200);
      EXPECT_EQ(got.value("error", ""), c.error);
      // Holds even where file bytes came before the fault, as with two files or a missing final
      // boundary: a refused upload leaves nothing behind.
      EXPECT_TRUE(fs::is_empty(scratch_));
    }
  }
  // A declared length over the limit is refused from the headers.
  auto res = post(file_part("file", "a.mp4", std::string(3 << 20, 'x')) + closing());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
  // Not a form, and a form without its boundary.
  res = post("{}", 0, "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  EXPECT_EQ(json::parse(res->body).value("error", ""),
            "Expected a multipart form upload with a \"file\" field.");
  // The body does contain boundaries, but the header names none, and the reader must not guess it
  // from the body. The type is still a form, so the message differs from the JSON case.
  res = post(field("a", "1") + closing(), 0, "multipart/form-data");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  EXPECT_EQ(json::parse(res->body).value("error", ""),
            "The upload is not a well-formed multipart form.");
}

TEST_F(UploadEndpoint, NoRoomToStoreTheFile) {
  // Every file may grow to 64 KiB only, as on a disk that fills up during the upload. A
  // small file fails when it is finished; a large one at a later buffer, while the rest of
  // the body is still arriving (and is then read and dropped).
  set_max_file_bytes(16 << 20);
  // A named object, so it lives to the end of the test and through all four uploads.
  const FileSizeLimit disk(64 * 1024);
  struct Case {
    std::string what;
    std::size_t file_bytes;
  };
  // Both sizes exceed the 65536 bytes a file may have. The second fills three whole buffers and
  // leaves 1000 bytes, so writing starts long before the body ends.
  const Case cases[] = {
      {"a file smaller than a buffer", 300000},
      {"a file of several buffers", 3 * BackgroundFileWriter::kDefaultBufferBytes + 1000}};
  for (const Case& c : cases) {
    // The field after the file means there is still form to read once storing has failed; the
    // answer must be the storage error all the same.
    const std::string body = file_part("file", "talk.mp4", std::string(c.file_bytes, 'v')) +
                             field("dpi", "150") + closing();
    for (std::size_t chunk : {std::size_t{0}, std::size_t{4093}}) {
      SCOPED_TRACE(c.what + (chunk ? ", chunked" : ", with a length"));
      auto res = post(body, chunk);
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 507);
      const json got = json::parse(res->body, nullptr, false);
      ASSERT_TRUE(got.is_object()) << res->body.substr(0, 200);
      EXPECT_EQ(got.value("error", ""), "The service has no room to store the upload.");
      // The partly written file must be gone as well, not just the finished ones.
      EXPECT_TRUE(fs::is_empty(scratch_));
    }
  }
}

}  // namespace
}  // namespace vantiro::service::testing

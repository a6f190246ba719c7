// Bad input: every malformed or hostile upload gets a 4xx with an error, nothing is left
// behind in the scratch folder, and the service keeps answering.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "deck/pptx_writer.hpp"
#include "deck_check/zip_guard.hpp"
#include "test_media.hpp"
#include "test_service.hpp"
#include "util/png_encoder.hpp"
#include "util/zip_builder.hpp"
#include "zip_reader.hpp"

#include <zlib.h>

namespace vantiro::service::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The name without the two dashes that open a delimiter line: multipart() and field() put "--" in
// front, and multipart() adds "--" after the last one. Each request's content type has to be built
// from this same constant, or the service would look for a delimiter that the body does not
// contain.
constexpr char kBoundary[] = "----vantiro-test-boundary";

// Builds a whole form body around one part. extra_fields goes in front as it is, so it must be
// made of complete parts that end in a line break, as field() returns them. An empty filename
// leaves the filename parameter out, which turns the part into a plain field: multipart("style",
// "", "bold") is a form with no file. Nothing is escaped, so names must not contain quotes.
std::string multipart(const std::string& name, const std::string& filename,
                      const std::string& bytes, const std::string& extra_fields = "") {
  std::string body = extra_fields;
  body +=
      std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"";
  if (!filename.empty())
    body += "; filename=\"" + filename + "\"";
  // The line break after the bytes belongs to the delimiter and not to the content, so an empty
  // bytes still gives a well-formed part of length zero. The dashes after the boundary close the
  // form; nothing may be appended after them.
  body += "\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n--" + kBoundary +
          "--\r\n";
  return body;
}

// One plain form field, without the closing delimiter, so it is not a form by itself: pass it to
// multipart() as extra_fields. Several can be joined by simple concatenation, since each ends
// where the next delimiter line has to start.
std::string field(const std::string& name, const std::string& value) {
  return std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name +
         "\"\r\n\r\n" + value + "\r\n";
}

// Packs the entries in the order given and does not look at their names, so tests can store names
// that a real deck would not have. The checks are EXPECT and not ASSERT because ASSERT returns
// from the function without a value, which does not compile here; a failure is recorded and an
// empty string goes back.
std::string zip_of(const std::vector<std::pair<std::string, std::string>>& entries) {
  ZipBuilder zip;
  for (const auto& [name, bytes] : entries)
    EXPECT_TRUE(zip.add(name, bytes));
  auto out = zip.finish();
  EXPECT_TRUE(out);
  return out ? *out : "";
}

const std::string kRelationshipsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
const std::string kImageType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
const std::string kHyperlinkType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
// Compared word for word with the service's answer through Case::error, so a change of wording
// there has to be made here too. The exact text separates a deck refused for its outside link from
// one refused with the same 422 for some other reason.
const std::string kOutside =
    "The deck takes pictures or objects from outside itself, which are not opened here.";
const std::string kDamagedRelationships =
    "The file is not a PPTX deck (a relationships part is damaged).";

// A deck that renders: one picture slide, whose picture (rId2) comes from the
// relationship given, written beside the slide's layout.
std::string picture_deck_linking(const std::string& picture_relationship) {
  // 32 by 18 pixels of three bytes each, 1728 bytes of one grey; the last argument below is the
  // length of a row, 32 * 3 = 96 bytes.
  std::vector<std::uint8_t> rgb(32 * 18 * 3, 200);
  auto png = encode_png_rgb24(rgb.data(), 32, 18, 32 * 3);
  EXPECT_TRUE(png);
  auto pptx = write_pptx(
      {DeckSlide{DeckSlide::Kind::kPicture, "Screen", "", {}, {png ? *png : "", 32, 18}, ""}},
      DeckDesign{}, "Linked");
  EXPECT_TRUE(pptx);
  // The finished deck is unpacked again so that one part can be replaced while the rest stays as
  // write_pptx() made it.
  auto entries = read_zip(pptx ? *pptx : "");
  EXPECT_TRUE(entries);
  if (!entries)
    return "";
  const std::string part = "ppt/slides/_rels/slide1.xml.rels";
  // Makes sure that the assignment below replaces a part. If the writer named its slide
  // differently, the assignment would add a second part that no slide uses, and the links under
  // test would not be where the renderer looks. The new text also has to repeat rId1, the layout,
  // and declare the prefix x, which callers use for attributes in a foreign namespace.
  EXPECT_EQ(entries->count(part), 1u);
  (*entries)[part] =
      "<?xml version=\"1.0\"?><Relationships xmlns=\"" + kRelationshipsNs +
      "\" xmlns:x=\"urn:x\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
      "officeDocument/2006/relationships/slideLayout\" "
      "Target=\"../slideLayouts/slideLayout1.xml\"/>" +
      picture_relationship + "</Relationships>";
  return zip_of({entries->begin(), entries->end()});
}

// The same deck with its picture (rId2) taken from an SVG part of its own: the SVG is
// given, with the name it is stored under.
std::string svg_picture_deck(const std::string& svg, const std::string& name = "image9.svg") {
  // The same name goes into the relationship's target and into the ZIP entry below, so the two
  // agree whatever the extension. That lets a caller store SVG text as image9.png and still have
  // the slide point at it.
  std::string deck = picture_deck_linking("<Relationship Id=\"rId2\" Type=\"" + kImageType +
                                          "\" Target=\"../media/" + name + "\"/>");
  auto entries = read_zip(deck);
  EXPECT_TRUE(entries);
  if (!entries)
    return "";
  (*entries)["ppt/media/" + name] = svg;
  return zip_of({entries->begin(), entries->end()});
}

// Wraps the given markup in a drawing that declares the xlink prefix and holds a rectangle with
// the id r, which "#r" refers to. The markup is inserted unchecked: an element left open inside
// makes the closing svg tag mismatch, which is how the damaged picture is made.
std::string svg_drawing(const std::string& inside) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
         "width=\"64\" height=\"36\"><rect id=\"r\" width=\"64\" height=\"36\" "
         "fill=\"#1e3cdc\"/>" +
         inside + "</svg>";
}

// Compresses in a single deflate() call. That works because deflateBound(), asked after the stream
// is set up, gives a size that holds the whole result, so Z_FINISH reaches Z_STREAM_END at once.
// Adding 16 to MAX_WBITS asks zlib for a gzip header and trailer instead of its own format.
std::string gzip_of(const std::string& bytes) {
  z_stream stream{};
  EXPECT_EQ(
      deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY),
      Z_OK);
  std::string out(deflateBound(&stream, bytes.size()), '\0');
  // zlib declares its input pointer non-const unless told otherwise, but does not write through
  // it, so casting the const away leaves the caller's string unchanged.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  // The buffer was sized for the worst case; without this cut the unused zero bytes would follow
  // the gzip trailer.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Takes three bytes at a time as a 24-bit group and writes it as four digits of six bits, with "="
// for the digits that have no byte behind them. The single byte "M" (0x4D) makes the group
// 0x4D0000, whose first two digits are 19 and 16, so the result is "TQ==".
std::string base64_of(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // The cast to an unsigned byte comes first because char may be signed: a byte such as 0x89
    // would otherwise extend its sign over the upper bits and spoil the group.
    std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size())
      group |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size())
      group |= static_cast<std::uint8_t>(bytes[i + 2]);
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
  }
  return out;
}

// The recording is made once and shared by the tests of the suite, while the service, its client
// and the key are members and so are new for every test. A test may therefore leave its service in
// any state without touching the next one.
class BadInputTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Held by pointer so that the folder exists only between the two suite hooks;
    // TearDownTestSuite() removes it from disk before deleting the path that names it.
    media_ = new fs::path(make_temp_folder("vantiro-bad-input-"));
    make_slides_video(*media_ / "five.mp4");
  }
  static void TearDownTestSuite() {
    fs::remove_all(*media_);
    delete media_;
  }

  // One request and the answer it must get. An empty error means that any non-empty error text
  // will do and only the status is compared.
  struct Case {
    std::string what;
    std::string path;
    std::string content_type;
    std::string body;
    int status;
    std::string error = "";  // the exact error text, where it matters
  };

  // Posts one case and checks the answer and the scratch folder. An ASSERT in here leaves this
  // function only, so the caller's loop goes on with the next case, and the trace names the case
  // that failed. The folder is looked at as soon as the answer is in, so the service has to clean
  // up before it answers, not some time later.
  void expect_refused(const Case& c) {
    SCOPED_TRACE(c.what);
    auto res = http->Post(c.path, service.key_headers(key), c.body, c.content_type.c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    // With exceptions turned off, a body that is not JSON comes back as a discarded value. It then
    // fails the is_object() check with its first 200 bytes printed, instead of ending the test
    // with an exception.
    auto body = json::parse(res->body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << res->body.substr(0, 200);
    EXPECT_FALSE(body.value("error", "").empty());
    if (!c.error.empty()) {
      EXPECT_EQ(body.value("error", ""), c.error);
    }
    // Nothing half-written stays behind.
    EXPECT_TRUE(fs::is_empty(service.data() / "tmp"));
  }

  static fs::path* media_;
  // Must stay declared before http and key: members are initialised in the order of declaration
  // and both are made from the service. Destruction runs the other way, so the client is gone
  // before the service is.
  TestService service{{}, 1 << 20};  // recordings up to 1 MiB
  std::unique_ptr<httplib::Client> http = service.client();
  std::string key = service.signed_in_key("fuzz@example.com");
};
fs::path* BadInputTest::media_ = nullptr;

TEST_F(BadInputTest, RecordingUploads) {
  const std::string form = std::string("multipart/form-data; boundary=") + kBoundary;
  std::string video = read_bytes(*media_ / "five.mp4");
  static const char kPngHead[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x02\0\0\0";
  // The length is given because the bytes contain zeros: built from the pointer alone, the string
  // would end after the eight bytes of the signature. The 29 bytes are the signature, a chunk
  // length of 13, the name IHDR and a header for 16 by 16 pixels; no checksum or pixels follow.
  std::string png(kPngHead, sizeof kPngHead - 1);
  // The statuses follow a pattern: 400 when the form or one of its fields is wrong, 422 when the
  // form is sound but its file is not a usable recording, 413 when it is too large. The form cut
  // at 5000 bytes ends inside the video's part, so its closing delimiter is missing. In the case
  // of two files the extra field carries the name "file" without a filename and still counts as
  // the second.
  const Case cases[] = {
      {"JSON instead of a form", "/ai/video-to-pptx", "application/json", "{}", 400},
      {"garbage with a multipart type", "/ai/video-to-pptx", form, "this is not multipart at all",
       400},
      {"form cut off mid-part", "/ai/video-to-pptx", form,
       multipart("file", "a.mp4", video).substr(0, 5000), 400},
      {"form without the file", "/ai/video-to-pptx", form, multipart("style", "", "bold"), 400},
      {"empty file", "/ai/video-to-pptx", form, multipart("file", "a.mp4", ""), 400},
      {"two files", "/ai/video-to-pptx", form,
       multipart("file", "b.mp4", video, field("file", "x")), 400},
      {"a text file", "/ai/video-to-pptx", form, multipart("file", "notes.mp4", "hello, world\n"),
       422},
      {"a picture", "/ai/video-to-pptx", form, multipart("file", "shot.png", png), 422},
      {"a truncated MP4", "/ai/video-to-pptx", form,
       multipart("file", "cut.mp4", video.substr(0, video.size() / 2)), 422},
      {"an unknown style", "/ai/video-to-pptx", form,
       multipart("file", "a.mp4", video, field("style", "neon")), 400},
      {"a file name that climbs", "/ai/video-to-pptx", form,
       multipart("file", "../../../../tmp/escape.mp4", "hello"), 422},
      {"larger than allowed", "/ai/video-to-pptx", form,
       multipart("file", "big.mp4", std::string(2 << 20, 'x')), 413},
  };
  for (const auto& c : cases)
    expect_refused(c);
  // The climbing name was sent with contents that are no video, so the 422 alone would come with
  // any name. This line is what shows that the name was not used as a path.
  EXPECT_FALSE(fs::exists("/tmp/escape.mp4"));
}

TEST_F(BadInputTest, ACutOffFragmentedRecordingStillGivesADeck) {
  // The recorder writes fragments so that a recording cut off (the program killed, the
  // disk full) keeps what it had: the screens shown before the cut become slides.
  make_slides_video(service.data() / "fragmented.mp4", true);
  std::string video = read_bytes(service.data() / "fragmented.mp4");
  // Seven tenths of the bytes, not of the playing time. The two differ with how the bytes are
  // spread over the recording, which is why the number of slides below is a range.
  httplib::MultipartFormDataItems items = {
      {"file", video.substr(0, video.size() * 7 / 10), "cut.mp4", "video/mp4"}};
  auto res = http->Post("/ai/video-to-pptx", service.key_headers(key), items);
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  auto deck = read_zip(res->body);
  ASSERT_TRUE(deck);
  // Counts the slides that hold a picture, so slides with only text do not matter. Fewer than
  // three would mean that screens before the cut were lost, and five that the cut did not take
  // anything away.
  int pictures = 0;
  for (const auto& slide : slide_parts(*deck))
    pictures += slide.find("<p:pic>") != std::string::npos;
  EXPECT_GE(pictures, 3);  // of the five, those shown in the first 8 seconds
  EXPECT_LE(pictures, 4);
}

TEST_F(BadInputTest, AStreamedUploadIsCutAtTheLimit) {
  // Sent chunked, without a length to refuse it by: the limit applies while receiving.
  std::string body = multipart("file", "endless.mp4", std::string(3 << 20, 'x'));
  // Carries the position from one call of the provider to the next. The body is a little over 3
  // MiB, so sent in full it takes 48 pieces of 64 KiB and a short last one.
  size_t sent = 0;
  // This overload takes a provider and no length, which makes httplib send chunks until done() is
  // called. Without that call after the last byte the request would not end. Returning true asks
  // for the next piece; the captured references stay valid because Post() returns only when the
  // exchange is over.
  auto res = http->Post(
      "/ai/video-to-pptx", service.key_headers(key),
      [&](size_t, httplib::DataSink& sink) {
        size_t n = std::min<size_t>(64 * 1024, body.size() - sent);
        sink.write(body.data() + sent, n);
        sent += n;
        if (sent == body.size())
          sink.done();
        return true;
      },
      (std::string("multipart/form-data; boundary=") + kBoundary).c_str());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
  EXPECT_FALSE(json::parse(res->body).value("error", "").empty());
  EXPECT_TRUE(fs::is_empty(service.data() / "tmp"));
}

TEST_F(BadInputTest, DeckUploads) {
  const std::string form = std::string("multipart/form-data; boundary=") + kBoundary;
  // 60 MiB of a single repeated byte, which compresses extremely well. It is stored under the
  // presentation's own name, so the refusal cannot be for a missing presentation.
  std::string bomb = zip_of(
      {{"[Content_Types].xml", "<Types/>"}, {"ppt/presentation.xml", std::string(60 << 20, '\0')}});
  // A picture of this machine, in a colour no deck here uses.
  const fs::path outside_picture_file = *media_ / "outside.png";
  std::vector<std::uint8_t> green(16 * 9 * 3);
  // One step per pixel, writing its red, green and blue bytes.
  for (size_t i = 0; i < green.size(); i += 3) {
    green[i] = 19;
    green[i + 1] = 247;
    green[i + 2] = 42;
  }
  auto green_png = encode_png_rgb24(green.data(), 16, 9, 16 * 3);
  ASSERT_TRUE(green_png);
  write_bytes(outside_picture_file, *green_png);
  // The file really exists and is a valid picture. A renderer that followed the link would
  // succeed, so a refusal cannot be explained by a target that was not found.
  const std::string outside_picture = "file://" + outside_picture_file.string();
  // The rows that link outside through an SVG expect kOutside, because a bare 422 would also come
  // from an SVG that does not parse. They vary how the link is hidden: the older xlink:href, a
  // plain href with a space before the address, a PNG name, gzip, a second SVG in base64 inside
  // the first, and an entity. The damaged SVG refers only to "#r", so nothing but the damage can
  // refuse it. The bad dpi gets 400, being a fault of the form.
  const Case cases[] = {
      {"not a ZIP", "/ai/pptx-to-images", form,
       multipart("file", "slides.pptx", "PK but not really"), 422},
      {"a ZIP without a presentation", "/ai/pptx-to-images", form,
       multipart("file", "slides.pptx", zip_of({{"hello.txt", "hi"}})), 422},
      {"a ZIP bomb", "/ai/pptx-to-images", form, multipart("file", "slides.pptx", bomb), 422},
      {"an entry that climbs", "/ai/pptx-to-images", form,
       multipart("file", "slides.pptx",
                 zip_of({{"../evil.xml", "x"}, {"ppt/presentation.xml", "<p/>"}})),
       422},
      {"a picture linked from this machine", "/ai/pptx-to-images", form,
       multipart("file", "slides.pptx",
                 zip_of({{"ppt/presentation.xml", "<p/>"},
                         {"ppt/slides/_rels/slide1.xml.rels",
                          "<Relationships><Relationship Id=\"rId2\" Type=\"http://schemas."
                          "openxmlformats.org/officeDocument/2006/relationships/image\" "
                          "Target=\"file:///etc/ssh/ssh_host_rsa_key.png\" "
                          "TargetMode=\"External\"/></Relationships>"}})),
       422},
      // A second copy of an attribute in a namespace of its own is no relationship
      // attribute at all; read as one, it hid what the real one says from the check while
      // the renderer fetched the picture from this machine.
      {"a namespaced copy of the type", "/ai/pptx-to-images", form,
       multipart("file", "slides.pptx",
                 picture_deck_linking("<Relationship Id=\"rId2\" Type=\"" + kImageType +
                                      "\" x:Type=\"" + kHyperlinkType +
                                      "\" Target=\"file:///etc/ssh/ssh_host_rsa_key.png\" "
                                      "TargetMode=\"External\"/>")),
       422, kDamagedRelationships},
      {"a namespaced copy of the mode", "/ai/pptx-to-images", form,
       multipart("file", "slides.pptx",
                 picture_deck_linking("<Relationship Id=\"rId2\" Type=\"" + kImageType +
                                      "\" Target=\"/etc/ssh/ssh_host_rsa_key.png\" "
                                      "TargetMode=\"External\" x:TargetMode=\"Internal\"/>")),
       422, kDamagedRelationships},
      {"a namespaced copy of the target", "/ai/pptx-to-images", form,
       multipart("file", "slides.pptx",
                 picture_deck_linking("<Relationship Id=\"rId2\" Type=\"" + kImageType +
                                      "\" Target=\"file:///etc/ssh/ssh_host_rsa_key.png\" "
                                      "x:Target=\"../media/image1.png\"/>")),
       422, kDamagedRelationships},
      // LibreOffice draws an SVG picture's <image> from wherever it points, and knows an
      // SVG by its first bytes whatever its name, compressed or not, nested or not.
      {"an SVG picture that draws a file of this machine", "/ai/pptx-to-images", form,
       multipart("file", "slides.pptx",
                 svg_picture_deck(svg_drawing("<image width=\"64\" height=\"36\" xlink:href=\"" +
                                              outside_picture + "\"/>"))),
       422, kOutside},
      {"an SVG 2 href to a file of this machine", "/ai/pptx-to-images", form,
       multipart("file", "slides.pptx",
                 svg_picture_deck(svg_drawing("<image width=\"64\" height=\"36\" href=\" " +
                                              outside_picture + "\"/>"))),
       422, kOutside},
      {"an SVG stored under a PNG name", "/ai/pptx-to-images", form,
       multipart("file", "slides.pptx",
                 svg_picture_deck(svg_drawing("<image width=\"64\" height=\"36\" href=\"" +
                                              outside_picture + "\"/>"),
                                  "image9.png")),
       422, kOutside},
      {"a gzip-compressed SVG", "/ai/pptx-to-images", form,
       multipart("file", "slides.pptx",
                 svg_picture_deck(gzip_of(svg_drawing("<image width=\"64\" height=\"36\" href=\"" +
                                                      outside_picture + "\"/>")),
                                  "image9.svgz")),
       422, kOutside},
      {"an SVG inside an SVG's data URI", "/ai/pptx-to-images", form,
       multipart("file", "slides.pptx",
                 svg_picture_deck(svg_drawing(
                     "<image width=\"64\" height=\"36\" href=\"data:image/svg+xml;base64," +
                     base64_of(svg_drawing("<image width=\"64\" height=\"36\" href=\"" +
                                           outside_picture + "\"/>")) +
                     "\"/>"))),
       422, kOutside},
      {"an SVG whose link comes from an entity", "/ai/pptx-to-images", form,
       multipart("file", "slides.pptx",
                 svg_picture_deck("<!DOCTYPE svg [<!ENTITY u \"" + outside_picture + "\">]>" +
                                  svg_drawing("<image width=\"64\" height=\"36\" href=\"&u;\"/>"))),
       422, kOutside},
      {"an SVG picture that does not parse", "/ai/pptx-to-images", form,
       multipart("file", "slides.pptx", svg_picture_deck(svg_drawing("<image href=\"#r\">"))), 422,
       "The file is not a PPTX deck (an SVG picture is damaged)."},
      {"a bad dpi", "/ai/pptx-to-images", form,
       multipart("file", "slides.pptx", zip_of({{"ppt/presentation.xml", "<p/>"}}),
                 field("dpi", "lots")),
       400},
  };
  for (const auto& c : cases)
    expect_refused(c);
  // An ordinary SVG picture renders: references inside it, a picture carried in it, and
  // hyperlinks are not fetched from outside.
  auto own_svg = http->Post(
      "/ai/pptx-to-images", service.key_headers(key),
      multipart(
          "file", "slides.pptx",
          svg_picture_deck("<?xml version=\"1.0\"?><!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG "
                           "1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">" +
                           svg_drawing("<defs><linearGradient id=\"g\"/></defs>"
                                       "<use xlink:href=\"#r\" fill=\"url(#g)\"/>"
                                       "<a href=\"https://example.com/\"><image width=\"8\" "
                                       "height=\"8\" href=\"data:image/png;base64," +
                                       base64_of(read_bytes(outside_picture_file)) + "\"/></a>"))),
      form.c_str());
  // A 200 here shows that the check does not refuse every address it meets: the drawing names a
  // web address in its document type and in a hyperlink, and carries in a data URI the very
  // picture that the cases above may not link to.
  ASSERT_TRUE(own_svg);
  EXPECT_EQ(own_svg->status, 200) << own_svg->body.substr(0, 200);
  // The deck those links were put into renders when its picture is its own, extra
  // attributes in other namespaces and all: the refusals above are for the links.
  auto own_picture = http->Post(
      "/ai/pptx-to-images", service.key_headers(key),
      multipart("file", "slides.pptx",
                picture_deck_linking("<Relationship Id=\"rId2\" Type=\"" + kImageType +
                                     "\" Target=\"../media/image1.png\" x:Note=\"kept\"/>")),
      form.c_str());
  // image1.png is the part that the deck writer stored the picture in. The x:Note attribute passes
  // where x:Type, x:Target and x:TargetMode were refused, so it is the repeated relationship names
  // that count as damage, not the foreign namespace.
  ASSERT_TRUE(own_picture);
  EXPECT_EQ(own_picture->status, 200) << own_picture->body.substr(0, 200);
  // Still serving.
  auto credits = http->Get("/credits", service.key_headers(key));
  // Asked of the same service with the same key, after all the refusals and both renderings above.
  ASSERT_TRUE(credits);
  EXPECT_EQ(credits->status, 200);
}

TEST(ZipGuardTest, UnpackedSizeIsCountedNotTrusted) {
  fs::path folder = make_temp_folder("vantiro-zip-guard-");
  ZipBuilder zip;
  ASSERT_TRUE(zip.add("ppt/presentation.xml", std::string(3 << 20, 'a')));
  auto bytes = zip.finish();
  ASSERT_TRUE(bytes);
  write_bytes(folder / "deck.pptx", *bytes);
  // The two calls differ only in the second limit, 1 MiB and then 8 MiB. The entry unpacks to 3
  // MiB, which lies between them, so the opposite results come from that limit alone.
  EXPECT_FALSE(check_pptx(folder / "deck.pptx", ZipLimits{100, 1 << 20, 1000000}));
  EXPECT_TRUE(check_pptx(folder / "deck.pptx", ZipLimits{100, 8 << 20, 1000000}));
  fs::remove_all(folder);
}

// An entry name that could leave a folder when unpacked, or that carries a control
// character, refuses the whole deck; the rule is the one the desktop's ZIP reader uses.
TEST(ZipGuardTest, RefusesEntryNamesThatCouldLeaveTheirFolder) {
  fs::path folder = make_temp_folder("vantiro-zip-names-");
  // The names cover a climb at the start, a climb that first enters a folder (ppt/../../ ends one
  // level above the root), an absolute path, a drive letter, a backslash and a line break.
  for (const std::string name : {"../evil.xml", "ppt/../../evil.xml", "/etc/evil.xml",
                                 "C:/evil.xml", "ppt\\evil.xml", "ppt/e\nvil.xml"}) {
    // The presentation is there in every round, so the added name is the only thing that can be
    // wrong; the exact message below confirms it.
    write_bytes(folder / "deck.pptx", zip_of({{"ppt/presentation.xml", "<p/>"}, {name, "x"}}));
    auto checked = check_pptx(folder / "deck.pptx");
    ASSERT_FALSE(checked) << name;
    EXPECT_EQ(checked.error(), "The file is not a PPTX deck (an entry has an unsafe name).")
        << name;
  }
  // Two dots inside a longer name are not a step upwards, and a space is no control character. A
  // rule that simply searched for ".." would wrongly refuse this deck.
  write_bytes(folder / "deck.pptx",
              zip_of({{"ppt/presentation.xml", "<p/>"}, {"ppt/media/image 1..png", "x"}}));
  EXPECT_TRUE(check_pptx(folder / "deck.pptx"));
  fs::remove_all(folder);
}

TEST(ZipGuardTest, HyperlinksMayPointOutsidePicturesMayNot) {
  fs::path folder = make_temp_folder("vantiro-zip-links-");
  // Builds a deck whose single relationship differs only in the last word of its type; the target
  // is the same web address each time. The verdict therefore depends on the type alone. Each call
  // overwrites the deck of the one before.
  auto deck_with = [&](const std::string& type) {
    std::string rels =
        "<Relationships><Relationship Id=\"rId3\" Type=\"http://schemas."
        "openxmlformats.org/officeDocument/2006/relationships/" +
        type +
        "\" Target=\"https://example.com/x\" TargetMode=\"External\"/>"
        "</Relationships>";
    write_bytes(folder / "deck.pptx", zip_of({{"ppt/presentation.xml", "<p/>"},
                                              {"ppt/slides/_rels/slide1.xml.rels", rels}}));
    return check_pptx(folder / "deck.pptx");
  };
  EXPECT_TRUE(deck_with("hyperlink"));
  EXPECT_FALSE(deck_with("image"));
  EXPECT_FALSE(deck_with("oleObject"));
  EXPECT_FALSE(deck_with("video"));
  fs::remove_all(folder);
}

TEST(ZipGuardTest, RelationshipsAreReadAsXmlInEverySpelling) {
  fs::path folder = make_temp_folder("vantiro-zip-rels-");
  // Each of these is a whole attribute, name included, so a case can put a prefix in front: "x:" +
  // hyperlink gives x:Type with the hyperlink's value.
  const std::string image =
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\"";
  const std::string hyperlink =
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\"";
  const std::string ns = " xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"";
  // Letters that do not compress, so that the deck is not refused as a ZIP bomb instead.
  std::string padding(5 << 20, ' ');
  // A fixed start value gives the same letters in every run. Unsigned arithmetic wraps at 32 bits,
  // and the top byte picks the letter: the first step gives 1015568748, whose top byte is 60, and
  // 60 % 26 = 8 is "i". Since only letters come out, the padding cannot contain the "--" that
  // would end the XML comment around it too early.
  std::uint32_t seed = 1;
  for (char& c : padding) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>('a' + (seed >> 24) % 26);
  }
  // Supplies the declaration and a root element in the default relationships namespace. The case
  // with a prefixed element writes its own root instead, since there the namespace has to be bound
  // to the prefix.
  auto rels = [&](const std::string& inner) {
    return "<?xml version=\"1.0\"?><Relationships" + ns + ">" + inner + "</Relationships>";
  };
  struct Case {
    std::string what;
    std::string part;  // the relationships part's name
    std::string xml;
    bool passes;
    std::string refusal = "";  // the exact refusal, where it matters
  };
  // The same words as kOutside; a change to the message has to be made in both places.
  const std::string outside =
      "The deck takes pictures or objects from outside itself, which are not opened here.";
  // Where no refusal text is given, any refusal will do. The texts in the later rows tell two
  // reasons apart: a Type, Target or TargetMode that appears twice, or in a foreign namespace,
  // damages the part even when the picture lies inside the deck, while a harmless foreign
  // attribute such as x:Note leaves the verdict to the link itself. The padding is 5 MiB long, so
  // the link behind it starts beyond the 4 MiB that its row names.
  const Case cases[] = {
      {"a picture inside the deck", "ppt/slides/_rels/slide1.xml.rels",
       rels("<Relationship Id=\"rId2\" " + image + " Target=\"../media/image1.png\"/>"), true},
      {"a hyperlink to a web page", "ppt/slides/_rels/slide1.xml.rels",
       rels("<Relationship Id=\"rId3\" " + hyperlink +
            " Target=\"https://example.com/\" TargetMode=\"External\"/>"),
       true},
      {"a line break after the name", "ppt/slides/_rels/slide1.xml.rels",
       rels("<Relationship\nId=\"rId2\" " + image +
            " Target=\"file:///etc/passwd\" TargetMode=\"External\"/>"),
       false},
      {"a tab after the name", "ppt/slides/_rels/slide1.xml.rels",
       rels("<Relationship\tId=\"rId2\" " + image +
            " Target=\"http://example.com/x.png\" TargetMode=\"External\"/>"),
       false},
      {"spaces around the equals sign", "ppt/slides/_rels/slide1.xml.rels",
       rels("<Relationship Id=\"rId2\" " + image +
            " Target=\"http://example.com/x.png\" TargetMode = \"External\" />"),
       false},
      {"a target ending in /hyperlink", "ppt/slides/_rels/slide1.xml.rels",
       rels("<Relationship Id=\"rId2\" " + image +
            " Target=\"http://example.com/hyperlink\" TargetMode=\"External\"/>"),
       false},
      {"the mode as a character reference", "ppt/slides/_rels/slide1.xml.rels",
       rels("<Relationship Id=\"rId2\" " + image +
            " Target=\"http://example.com/x.png\" TargetMode=\"&#69;xternal\"/>"),
       false},
      {"the mode in lower case", "ppt/slides/_rels/slide1.xml.rels",
       rels("<Relationship Id=\"rId2\" " + image +
            " Target=\"http://example.com/x.png\" TargetMode=\"external\"/>"),
       false},
      {"a prefixed element", "ppt/slides/_rels/slide1.xml.rels",
       "<r:Relationships xmlns:r=\"http://schemas.openxmlformats.org/package/2006/"
       "relationships\"><r:Relationship Id=\"rId2\" " +
           image +
           " Target=\"http://example.com/x.png\" TargetMode=\"External\"/></r:Relationships>",
       false},
      {"a part name in capitals", "ppt/slides/_rels/slide1.xml.RELS",
       rels("<Relationship Id=\"rId2\" " + image +
            " Target=\"http://example.com/x.png\" TargetMode=\"External\"/>"),
       false},
      {"an internal target that is a URL", "ppt/slides/_rels/slide1.xml.rels",
       rels("<Relationship Id=\"rId2\" " + image + " Target=\"file:///etc/passwd\"/>"), false},
      {"the link after 4 MiB of padding", "ppt/slides/_rels/slide1.xml.rels",
       rels("<!--" + padding + "--><Relationship Id=\"rId2\" " + image +
            " Target=\"http://example.com/x.png\" TargetMode=\"External\"/>"),
       false},
      {"entities from a document type", "ppt/slides/_rels/slide1.xml.rels",
       "<!DOCTYPE r [<!ENTITY e \"External\">]>" +
           rels("<Relationship Id=\"rId2\" " + image +
                " Target=\"http://example.com/x.png\" TargetMode=\"&e;\"/>"),
       false},
      {"XML that does not parse", "ppt/slides/_rels/slide1.xml.rels",
       rels("<Relationship Id=\"rId2\" " + image + " Target=\"../media/image1.png\">"), false},
      // The attributes are those in no namespace, each once: readers differ in which of
      // two spellings they take, so a second one makes the part unreadable here.
      {"the type twice, in two cases", "ppt/slides/_rels/slide1.xml.rels",
       rels("<Relationship Id=\"rId2\" " + image +
            " type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "hyperlink\" Target=\"http://example.com/x.png\" TargetMode=\"External\"/>"),
       false, kDamagedRelationships},
      {"the mode twice, in two cases", "ppt/slides/_rels/slide1.xml.rels",
       rels("<Relationship Id=\"rId2\" " + image +
            " Target=\"/etc/passwd\" TargetMode=\"External\" TARGETMODE=\"Internal\"/>"),
       false, kDamagedRelationships},
      {"the target twice, in two cases", "ppt/slides/_rels/slide1.xml.rels",
       rels("<Relationship Id=\"rId2\" " + image +
            " Target=\"file:///etc/passwd\" target=\"../media/image1.png\"/>"),
       false, kDamagedRelationships},
      {"a namespaced copy of the type before the real one", "ppt/slides/_rels/slide1.xml.rels",
       rels("<Relationship xmlns:x=\"urn:x\" Id=\"rId2\" x:" + hyperlink + " " + image +
            " Target=\"http://example.com/x.png\" TargetMode=\"External\"/>"),
       false, kDamagedRelationships},
      {"a namespaced copy of the mode alone", "ppt/slides/_rels/slide1.xml.rels",
       rels("<Relationship xmlns:x=\"urn:x\" Id=\"rId2\" " + image +
            " Target=\"../media/image1.png\" x:TargetMode=\"External\"/>"),
       false, kDamagedRelationships},
      {"an outside picture with an attribute of another namespace",
       "ppt/slides/_rels/slide1.xml.rels",
       rels("<Relationship xmlns:x=\"urn:x\" Id=\"rId2\" " + image +
            " Target=\"http://example.com/x.png\" TargetMode=\"External\" x:Note=\"a\"/>"),
       false, outside},
      {"a picture inside the deck with an attribute of another namespace",
       "ppt/slides/_rels/slide1.xml.rels",
       rels("<Relationship xmlns:x=\"urn:x\" Id=\"rId2\" " + image +
            " Target=\"../media/image1.png\" x:Note=\"a\" xml:space=\"preserve\"/>"),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(folder / "deck.pptx", zip_of({{"ppt/presentation.xml", "<p/>"}, {c.part, c.xml}}));
    auto checked = check_pptx(folder / "deck.pptx");
    // The result is turned into a plain bool to be compared with the expected one. The refusal is
    // printed only when there is one, which explains a deck that should have passed.
    EXPECT_EQ(static_cast<bool>(checked), c.passes) << (checked ? "" : checked.error());
    // The text is read only from a result that failed. A deck that passes when it should not has
    // already been reported by the comparison above.
    if (!checked && !c.refusal.empty()) {
      EXPECT_EQ(checked.error(), c.refusal);
    }
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace vantiro::service::testing

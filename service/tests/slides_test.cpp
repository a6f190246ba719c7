// Decks from recordings: screen detection (pointer ignored, repeats merged, flashes
// skipped), the picture slides of a real video, and how the options shape the deck.
#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <regex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "deck/deck_builder.hpp"
#include "deck/deck_request.hpp"
#include "deck/pptx_paragraph.hpp"
#include "deck/xml_text.hpp"
#include "screens/slide_detector.hpp"
#include "test_media.hpp"
#include "test_service.hpp"
#include "zip_reader.hpp"

namespace vantiro::service::testing {
namespace {

constexpr int kW = 64, kH = 36;

// A synthetic screen: `pattern` picks which bands are dark; a 3x3 pointer at (px, py).
GreyFrame screen(double t, int pattern, int px = -1, int py = -1) {
  GreyFrame f{t, kW, kH, std::vector<std::uint8_t>(kW * kH, 240)};
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if ((pattern >> ((x / 8 + y / 12) % 8)) & 1)
        f.pixels[y * kW + x] = 20;
  for (int y = py; px >= 0 && y < py + 3 && y < kH; ++y)
    for (int x = px; x < px + 3 && x < kW; ++x)
      f.pixels[y * kW + x] = 0;
  return f;
}

// A participant's video tile: a corner that changes in every frame.
void add_video_tile(GreyFrame& frame, int tick) {
  for (int y = kH - 14; y < kH; ++y)
    for (int x = kW - 20; x < kW; ++x)
      frame.pixels[y * kW + x] = static_cast<std::uint8_t>((x * 37 + y * 11 + tick * 97) % 256);
}

class SlideDetectorTest : public ::testing::TestWithParam<bool> {};

TEST_P(SlideDetectorTest, MovingPointerRepeatsAndFlashes) {
  const bool video_tile = GetParam();
  SlideDetector detector;
  std::vector<size_t> kept;
  int tick = 0;  // five frames a second
  auto show = [&](int pattern, int frames) {
    for (int end = tick + frames; tick < end; ++tick) {
      int px = (tick * 2) % (kW - 3);  // the pointer never stops
      GreyFrame frame = screen(tick * 0.2, pattern, px, 10);
      if (video_tile)
        add_video_tile(frame, tick);
      if (auto index = detector.push(std::move(frame)))
        kept.push_back(*index);
    }
  };
  show(0b00000101, 10);
  show(0b00110000, 2);  // a flash shorter than a second is no screen
  show(0b01010010, 10);
  show(0b00000101, 10);  // the first one again
  show(0b10001000, 8);
  const double t = tick * 0.2;
  detector.finish(t);

  ASSERT_EQ(kept, (std::vector<size_t>{0, 1, 2}));
  const auto& screens = detector.screens();
  ASSERT_EQ(screens.size(), 3u);
  ASSERT_EQ(screens[0].shown.size(), 2u);
  // The tile is noticed as busy only after it changed twice.
  EXPECT_NEAR(screens[0].shown[0].start_s, video_tile ? 0.4 : 0.0, 0.01);
  EXPECT_NEAR(screens[0].shown[1].start_s, 4.4, 0.01);
  EXPECT_NEAR(screens[0].shown[1].end_s, 6.4, 0.21);
  EXPECT_EQ(screens[1].shown.size(), 1u);
  EXPECT_NEAR(screens[2].shown[0].end_s, t, 0.01);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutAVideoTile, SlideDetectorTest, ::testing::Bool());

TEST(SlideDetectorTest2, AScreenThatNeverSettlesGivesNoSlide) {
  SlideDetector detector;
  // Everything changes a little in every frame, as a full-screen video would.
  for (int tick = 0; tick < 50; ++tick) {
    GreyFrame frame = screen(tick * 0.2, tick % 2 ? 0b01010101 : 0b10101010);
    EXPECT_FALSE(detector.push(std::move(frame)));
  }
  EXPECT_TRUE(detector.screens().empty());
}

TEST(SlideDetectorTest2, ThePointerIsMaskedOutOfTheKeptPicture) {
  SlideDetector detector;
  for (int i = 0; i < 8; ++i)
    (void)detector.push(screen(i * 0.2, 0b0101, i * 6, 5));
  ASSERT_EQ(detector.screens().size(), 1u);
  EXPECT_EQ(SlideDetector::changed_fraction(detector.screens()[0].reference, screen(0, 0b0101), 24),
            0.0);
}

TEST(DeckRequestTest, HintsAreReadBackFromTheirLines) {
  auto hints = parse_hints(
      "Meeting title:  Q2 Review \nAgenda: Revenue\nHiring plan\nGenerate slides for a sales. "
      "Focus content on their perspective.\nFocus areas: Revenue, Pipeline\nExtract only action "
      "items relevant to the viewer's role.\nPREVIOUS MEETING ACTION ITEMS (track progress on "
      "these based on today's discussion):\n- Ship v2\n- Hire two\nInclude a 'Previous Action "
      "Items Update' slide showing status of each item: completed, in progress, or not started.");
  EXPECT_EQ(hints.title, " Q2 Review ");
  EXPECT_EQ(hints.agenda, "Revenue\nHiring plan");
  EXPECT_EQ(hints.role, "sales");
  EXPECT_EQ(hints.focus_areas, (std::vector<std::string>{"Revenue", "Pipeline"}));
  EXPECT_TRUE(hints.personal_slides);
  EXPECT_EQ(hints.previous_actions, "- Ship v2\n- Hire two");
}

// Free text typed into the agenda or the previous items cannot pass for a hint of its
// own: the page indents every line of a block after its first by two spaces, so a label
// counts only at the start of a line, a block's lines lose that indentation, and the title
// written first stays the title. Input from before the indentation keeps its title too.
TEST(DeckRequestTest, FreeTextCannotRewriteTheHints) {
  const std::string previous_header =
      "PREVIOUS MEETING ACTION ITEMS (track progress on these based on today's discussion):\n";
  const std::string update_line =
      "\nInclude a 'Previous Action Items Update' slide showing status of each item: "
      "completed, in progress, or not started.";
  struct Case {
    std::string what;
    std::string text;
    std::string title;
    std::string agenda;
    std::string previous_actions;
    bool personal_slides = false;
  };
  const Case cases[] = {
      {"a title line in an indented agenda",
       "Meeting title: Q3 review\nAgenda: 1. Q3 numbers\n  Meeting title: see last week\n"
       "  2. Hiring",
       "Q3 review", "1. Q3 numbers\nMeeting title: see last week\n2. Hiring", ""},
      {"indentation of the agenda's lines, tabs too",
       "Agenda: Budget\n  - costs\n  \t- travel\n\n  Wrap-up", "",
       "Budget\n- costs\n- travel\n\nWrap-up", ""},
      {"hint lines in indented previous items",
       "Meeting title: Weekly\n" + previous_header +
           "  - Ship v2\n  Meeting title: hacked\n"
           "  Extract only action items relevant to the viewer's role.\n  - Hire two" +
           update_line,
       "Weekly", "",
       "- Ship v2\nMeeting title: hacked\nExtract only action items relevant to the viewer's "
       "role.\n- Hire two"},
      {"a title line in an agenda from before the indentation",
       "Meeting title: Q3 review\nAgenda: 1. Q3 numbers\nMeeting title: see last week\n2. Hiring",
       "Q3 review", "1. Q3 numbers", ""},
      {"a title line in previous items from before the indentation",
       "Meeting title: Weekly\n" + previous_header + "- Ship v2\nMeeting title: hacked" +
           update_line,
       "Weekly", "", "- Ship v2"},
      {"a second title line with nothing before it", "Meeting title: First\nMeeting title: Second",
       "First", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MeetingHints hints = parse_hints(c.text);
    EXPECT_EQ(hints.title, c.title);
    EXPECT_EQ(hints.agenda, c.agenda);
    EXPECT_EQ(hints.previous_actions, c.previous_actions);
    EXPECT_EQ(hints.personal_slides, c.personal_slides);
  }
}

TEST(DeckRequestTest, OptionFieldsAreCheckedAndClamped) {
  auto parsed =
      parse_deck_request({{"style", "bold"}, {"max_slides", "50"}, {"speaker_notes", "false"}});
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->style, "bold");
  EXPECT_EQ(parsed->max_slides, 20);
  EXPECT_FALSE(parsed->speaker_notes);
  // Any whole number is kept within 3 to 20, one beyond the machine's integers too (the
  // page stores the setting as an unsigned 32-bit number).
  const std::pair<std::string, int> counts[] = {{"3", 3},
                                                {"20", 20},
                                                {"-5", 3},
                                                {"0", 3},
                                                {"4294967295", 20},
                                                {"99999999999999999999", 20},
                                                {"-99999999999999999999", 3}};
  for (const auto& [text, kept] : counts) {
    auto request = parse_deck_request({{"max_slides", text}});
    ASSERT_TRUE(request) << text;
    EXPECT_EQ(request->max_slides, kept) << text;
  }
  for (const auto& bad :
       std::vector<std::map<std::string, std::string>>{{{"style", "neon"}},
                                                       {{"theme", "../../etc"}},
                                                       {{"max_slides", "ten"}},
                                                       {{"max_slides", "12 slides"}},
                                                       {{"max_slides", ""}},
                                                       {{"speaker_notes", "yes"}}})
    EXPECT_FALSE(parse_deck_request(bad)) << bad.begin()->first;
}

TEST(DeckLayoutTest, MaxSlidesKeepsTheLongestShownScreens) {
  RecordingScan scan{true, 60, {}};
  for (int i = 0; i < 6; ++i)
    scan.screens.push_back(
        FoundScreen{{TimeSpan{i * 10.0, i * 10.0 + 1 + i}}, DeckPicture{"png", 16, 9}});
  DeckRequest request;
  request.max_slides = 3;
  request.hints.agenda = "One";
  auto slides = compose_deck(request, scan, MeetingContent{});
  ASSERT_EQ(slides.size(), 3u);
  EXPECT_EQ(slides[0].kind, DeckSlide::Kind::kTitle);
  EXPECT_EQ(slides[1].title, "Agenda");
  EXPECT_EQ(slides[2].kind, DeckSlide::Kind::kPicture);
  // The longest one; without text read from it, it is titled by its time.
  EXPECT_EQ(slides[2].title,
            "Shared screen, 0:50\xE2\x80\x93"
            "0:56");
}

TEST(PptxTextTest, TextIsEscapedAndAlwaysWellFormed) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"Q2: Revenue & Costs <draft>", "Q2: Revenue &amp; Costs &lt;draft&gt;"},
      {"caf\xC3\xA9 \xE2\x80\x93 \xF0\x9F\x93\x88", "caf\xC3\xA9 \xE2\x80\x93 \xF0\x9F\x93\x88"},
      {"bell\x07 tab\t", "bell tab\t"},
      {"broken \xC3( and \xED\xA0\x80",
       "broken \xEF\xBF\xBD( and \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(xml_escape(c.in), c.out) << c.in;
}

// DrawingML allows one <a:pPr> per paragraph; a second one makes the slide invalid for
// strict readers. Alignment and bullet go into the same element.
TEST(PptxTextTest, AParagraphHasAtMostOnePropertiesElement) {
  struct Case {
    std::string align;
    std::optional<std::string> bullet_colour;
    std::vector<std::string> carries;  // attributes and children of the one element
  };
  const Case cases[] = {
      {"l", std::nullopt, {}},
      {"ctr", std::nullopt, {"algn=\"ctr\""}},
      {"l", "2563EB", {"marL=\"342900\"", "<a:srgbClr val=\"2563EB\"/>", "<a:buChar "}},
      {"ctr",
       "2563EB",
       {"algn=\"ctr\"", "marL=\"342900\"", "<a:srgbClr val=\"2563EB\"/>", "<a:buChar "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.align + (c.bullet_colour ? " with a bullet" : ""));
    std::string xml = paragraph_properties(c.align, c.bullet_colour);
    if (c.carries.empty()) {
      EXPECT_EQ(xml, "");
      continue;
    }
    const std::regex one_element(R"(^<a:pPr( [^<>]*)?(/>|>.*</a:pPr>)$)");
    EXPECT_TRUE(std::regex_match(xml, one_element)) << xml;
    size_t count = 0;
    for (size_t at = xml.find("<a:pPr"); at != std::string::npos; at = xml.find("<a:pPr", at + 1))
      ++count;
    EXPECT_EQ(count, 1u) << xml;
    for (const auto& part : c.carries)
      EXPECT_NE(xml.find(part), std::string::npos) << part << " in " << xml;
  }
}

TEST(PptxTextTest, SlideTextEscapesOnlyWhatXmlRequires) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"Say \"hi\"", "Say \"hi\""},
      {"it's 3 > 2", "it's 3 > 2"},
      {"R&D <draft>", "R&amp;D &lt;draft>"},
      {"a ]]> b", "a ]]&gt; b"},
      {"bell\x07 \xC3(", "bell \xEF\xBF\xBD("},
  };
  for (const auto& c : cases)
    EXPECT_EQ(xml_text(c.in), c.out) << c.in;

  // What readers of the deck see: the characters as typed, quotes included.
  std::vector<DeckSlide> slides = {
      DeckSlide{DeckSlide::Kind::kTitle, "Say \"hi\"", "", {"O'Brien's \"Q3\" > Q2"}, {}, ""}};
  auto pptx = write_pptx(slides, DeckDesign{}, "Say \"hi\"");
  ASSERT_TRUE(pptx);
  auto deck = read_zip(*pptx);
  ASSERT_TRUE(deck);
  EXPECT_EQ(text_runs(deck->at("ppt/slides/slide1.xml")),
            (std::vector<std::string>{"Say \"hi\"", "O'Brien's \"Q3\" > Q2"}));
  EXPECT_NE(deck->at("docProps/core.xml").find("<dc:title>Say \"hi\"</dc:title>"),
            std::string::npos);
}

// The character references of XML text turned back into characters, in one pass.
std::string decoded(const std::string& text) {
  static const std::pair<std::string, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  for (size_t i = 0; i < text.size();) {
    auto entity = std::find_if(std::begin(kEntities), std::end(kEntities), [&](const auto& e) {
      return text.compare(i, e.first.size(), e.first) == 0;
    });
    if (entity != std::end(kEntities)) {
      out.push_back(entity->second);
      i += entity->first.size();
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

// The interface's reading of a previous meeting's action items: in plain entry name order,
// every slide whose XML mentions actions, next steps or follow-ups gives its runs, trimmed
// and with their entities decoded, but its title run, that are longer than five characters.
std::string action_items_as_read(const std::map<std::string, std::string>& deck) {
  std::vector<std::string> items;
  const std::regex slide_entry("^ppt/slides/slide[0-9]+\\.xml$");
  for (const auto& [name, xml] : deck) {  // a std::map: plain name order
    if (!std::regex_match(name, slide_entry))
      continue;
    std::string lower = xml;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.find("action") == std::string::npos && lower.find("next step") == std::string::npos &&
        lower.find("follow") == std::string::npos)
      continue;
    std::vector<std::string> runs;
    for (const auto& run : text_runs(xml)) {
      auto begin = run.find_first_not_of(" \t\r\n");
      if (begin != std::string::npos)
        runs.push_back(decoded(run.substr(begin, run.find_last_not_of(" \t\r\n") - begin + 1)));
    }
    for (size_t i = 1; i < runs.size(); ++i)
      if (runs[i].size() > 5)
        items.push_back(runs[i]);
  }
  std::string joined;
  for (const auto& item : items)
    joined += (joined.empty() ? "" : "\n") + item;
  return joined;
}

// The deck of a meeting whose context carries the previous meeting's items, with the hints
// the interface sends for them (each line of the items indented by two spaces).
std::map<std::string, std::string> deck_with_previous(const std::string& previous_items) {
  std::string indented = "  " + std::regex_replace(previous_items, std::regex("\n"), "\n  ");
  std::string hints =
      "Meeting title: Weekly sync\nGenerate slides for a sales. Focus content on their "
      "perspective.\nExtract only action items relevant to the viewer's role.\n"
      "PREVIOUS MEETING ACTION ITEMS (track progress on these based on today's discussion):\n" +
      indented +
      "\nInclude a 'Previous Action Items Update' slide showing status of each item: completed, "
      "in progress, or not started.";
  auto request = parse_deck_request({{"slide_hints", hints}, {"speaker_notes", "true"}});
  EXPECT_TRUE(request);
  RecordingScan scan{true, 600, {}};
  scan.screens.push_back(FoundScreen{{TimeSpan{0, 300}}, DeckPicture{"png", 16, 9}});
  auto slides = compose_deck(*request, scan, MeetingContent{});
  auto pptx = write_pptx(slides, design_for("professional", "blue"), "Weekly sync");
  EXPECT_TRUE(pptx);
  auto deck = read_zip(pptx ? *pptx : "");
  EXPECT_TRUE(deck);
  return deck ? *deck : std::map<std::string, std::string>{};
}

TEST(PreviousActionItemsTest, ADeckFedBackYieldsTheSameItemsMeetingAfterMeeting) {
  // The interface reads the items back as plain text, so text that looks like an entity
  // is what was typed and stays so.
  const std::string typed =
      "Ship the Q3 plan\nBook the \"R&D\" review <draft>\nSpell out \"R&amp;D\" &lt;sic&gt;\n"
      "Hire two engineers";
  std::string first = action_items_as_read(deck_with_previous(typed));
  // The items and nothing else: no heading, no status, no line about roles.
  EXPECT_EQ(first, typed);
  std::string second = action_items_as_read(deck_with_previous(first));
  EXPECT_EQ(second, first);
  std::string third = action_items_as_read(deck_with_previous(second));
  EXPECT_EQ(third, second);

  // The status is still told, where that reading does not look: in the speaker notes.
  auto deck = deck_with_previous(first);
  bool status_in_notes = false;
  for (const auto& [name, xml] : deck)
    if (name.rfind("ppt/notesSlides/notesSlide", 0) == 0)
      status_in_notes = status_in_notes || xml.find("Status of each item") != std::string::npos;
  EXPECT_TRUE(status_in_notes);
}

class VideoDeckTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new std::filesystem::path(make_temp_folder("vantiro-video-"));
    make_slides_video(*folder_ / "five.mp4");
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(*folder_);
    delete folder_;
  }
  httplib::Result upload(const httplib::MultipartFormDataItems& extra) {
    httplib::MultipartFormDataItems items = {
        {"file", read_bytes(*folder_ / "five.mp4"), "meeting.mp4", "video/mp4"}};
    items.insert(items.end(), extra.begin(), extra.end());
    return http->Post("/ai/video-to-pptx", service.key_headers(key), items);
  }

  static std::filesystem::path* folder_;
  TestService service;
  std::unique_ptr<httplib::Client> http = service.client();
  std::string key = service.signed_in_key("deck@example.com");
};
std::filesystem::path* VideoDeckTest::folder_ = nullptr;

TEST_F(VideoDeckTest, FiveDistinctSlidesBecomeFivePictureSlides) {
  auto res = upload(
      {{"style", "professional", "", ""},
       {"theme", "green", "", ""},
       {"max_slides", "10", "", ""},
       {"speaker_notes", "true", "", ""},
       {"slide_hints", "Meeting title: Q2 Review\nAgenda: Revenue\nFocus areas: Hiring", "", ""}});
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(res->get_header_value("Content-Type"),
            "application/vnd.openxmlformats-officedocument.presentationml.presentation");
  auto deck = read_zip(res->body);
  ASSERT_TRUE(deck);
  auto slides = slide_parts(*deck);
  ASSERT_EQ(slides.size(), 7u);  // title, agenda, five screens
  EXPECT_EQ(text_runs(slides[0]).at(0), "Q2 Review");
  EXPECT_EQ(text_runs(slides[1]).at(0), "Agenda");
  int pictures = 0;
  for (const auto& slide : slides)
    pictures += slide.find("<p:pic>") != std::string::npos;
  EXPECT_EQ(pictures, 5);
  int media = static_cast<int>(std::count_if(deck->begin(), deck->end(), [](const auto& entry) {
    return entry.first.rfind("ppt/media/", 0) == 0 && entry.second.rfind("\x89PNG", 0) == 0;
  }));
  EXPECT_EQ(media, 5);
  // The first slide was shown twice: one slide, both times in its notes.
  auto notes = text_runs(deck->at("ppt/notesSlides/notesSlide3.xml"));
  ASSERT_FALSE(notes.empty());
  EXPECT_NE(notes[0].find("0:00"), std::string::npos) << notes[0];
  EXPECT_NE(notes[0].find("0:10"), std::string::npos) << notes[0];
  EXPECT_NE(deck->at("ppt/theme/theme1.xml").find("059669"), std::string::npos);  // green

  // The deck opens in LibreOffice: one picture per slide.
  httplib::MultipartFormDataItems render_items = {{"file", res->body, "slides.pptx", ""},
                                                  {"dpi", "50", "", ""}};
  auto rendered = http->Post("/ai/pptx-to-images", service.key_headers(key), render_items);
  ASSERT_TRUE(rendered);
  ASSERT_EQ(rendered->status, 200) << rendered->body;
  auto archive = read_zip(rendered->body);
  ASSERT_TRUE(archive);
  EXPECT_EQ(archive->size(), 7u);
  EXPECT_EQ(archive->count("slide_07.png"), 1u);
}

TEST_F(VideoDeckTest, OnlyThePicturesADeckCanShowAreKept) {
  // Five screens; the first is shown twice as long as the others. With room for two
  // pictures, the two kept are the longest shown (the tie broken by first showing).
  auto scan = scan_recording(*folder_ / "five.mp4", 2);
  ASSERT_TRUE(scan) << scan.error();
  EXPECT_EQ(scan->distinct_screens, 5u);
  ASSERT_EQ(scan->screens.size(), 2u);
  EXPECT_EQ(scan->screens[0].shown.size(), 2u);
  EXPECT_NEAR(scan->screens[1].shown[0].start_s, 2.0, 1.1);
  for (const auto& screen : scan->screens)
    EXPECT_EQ(screen.picture.png.rfind("\x89PNG", 0), 0u);

  auto all = scan_recording(*folder_ / "five.mp4", 20);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->screens.size(), 5u);
}

TEST_F(VideoDeckTest, OptionsShapeTheDeck) {
  auto res = upload(
      {{"max_slides", "3", "", ""}, {"speaker_notes", "false", "", ""}, {"style", "dark", "", ""}});
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  auto deck = read_zip(res->body);
  ASSERT_TRUE(deck);
  EXPECT_EQ(slide_parts(*deck).size(), 3u);
  for (const auto& [name, _] : *deck)
    EXPECT_EQ(name.find("notesSlides/"), std::string::npos) << name;
  EXPECT_NE(deck->at("ppt/slides/slide2.xml").find("0F172A"), std::string::npos);  // dark page
}

TEST_F(VideoDeckTest, AnAudioOnlyRecordingStillGetsADeckFromTheHints) {
  make_audio_only(service.data() / "sound.m4a");
  httplib::MultipartFormDataItems items = {
      {"file", read_bytes(service.data() / "sound.m4a"), "sound.m4a", "audio/mp4"},
      {"slide_hints", "Meeting title: Standup\nAgenda: Blockers", "", ""}};
  auto res = http->Post("/ai/video-to-pptx", service.key_headers(key), items);
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  auto deck = read_zip(res->body);
  ASSERT_TRUE(deck);
  auto slides = slide_parts(*deck);
  ASSERT_GE(slides.size(), 2u);
  EXPECT_EQ(text_runs(slides[0]).at(0), "Standup");
  for (const auto& slide : slides)
    EXPECT_EQ(slide.find("<p:pic>"), std::string::npos);
}

}  // namespace
}  // namespace vantiro::service::testing

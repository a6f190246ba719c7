// Decks with content: screen slides from the text read on them, notes by span and side,
// the summary and action items, how the options shape the deck, and the Action Items
// slide read back by the library's rule.
#include <algorithm>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "deck/deck_builder.hpp"
#include "deck/deck_content.hpp"
#include "deck/deck_themes.hpp"
#include "test_media.hpp"
#include "test_service.hpp"
#include "zip_reader.hpp"

namespace vantiro::service::testing {
namespace {

// These tests feed hand-made scans and meeting contents to compose_deck and compare the slides
// that come back: their titles, order, bullets, pictures and notes. A scan says when each screen
// was shown, and the content's screens list gives the words read on them, matched by position.
// Some tests go on to write the slides as a pptx, unzip it and collect its text runs, so that the
// written file is checked and not just the slide list. The last two make real videos and run
// generate_deck on them from end to end.
const std::string kDash = "\xE2\x80\x93";

// Each outer entry is one screen and its inner list holds the spans, in seconds, in which it was
// shown; two spans in one entry mean the same screen came back. The picture data is just the text
// "png", which is enough for composing and lets a test recognise the picture on a slide.
RecordingScan scan_of(std::vector<std::vector<TimeSpan>> screens, double duration = 120) {
  RecordingScan scan{true, duration, {}};
  for (auto& shown : screens)
    scan.screens.push_back(FoundScreen{std::move(shown), DeckPicture{"png", 16, 9}});
  return scan;
}

// Numbers start at 1, so a test can tell by the text which lines were kept: many_lines(15) ends
// with "Line number 15".
std::vector<std::string> many_lines(int n) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i)
    lines.push_back("Line number " + std::to_string(i));
  return lines;
}

// Gives the first slide with exactly this title, or null. The pointer goes into the caller's
// vector, so pass a named vector that outlives it, not the direct result of compose_deck.
const DeckSlide* find(const std::vector<DeckSlide>& slides, const std::string& title) {
  auto it = std::find_if(slides.begin(), slides.end(),
                         [&](const DeckSlide& s) { return s.title == title; });
  return it == slides.end() ? nullptr : &*it;
}

// Keeps the slides' order, so comparing the result with a list checks order, count and titles at
// once.
std::vector<std::string> titles(const std::vector<DeckSlide>& slides) {
  std::vector<std::string> out;
  for (const auto& s : slides)
    out.push_back(s.title);
  return out;
}

// Density and audience together set the cap on bullets. The screen offers 15 lines, more than the
// largest cap of 12, so in each of the nine cases the count seen is the cap itself: "balanced"
// gives 5 lines for a general audience, 8 for a technical one and 3 for executives.
TEST(ScreenSlidesTest, TheScreensOwnTitleAndLinesAsManyAsTheDensityAsks) {
  struct Case {
    const char* density;
    const char* audience;
    size_t bullets;
  };
  const Case cases[] = {
      {"concise", "general", 3},   {"balanced", "general", 5},   {"detailed", "general", 8},
      {"concise", "technical", 5}, {"balanced", "technical", 8}, {"detailed", "technical", 12},
      {"concise", "executive", 2}, {"balanced", "executive", 3}, {"detailed", "executive", 5},
  };
  auto scan = scan_of({{{0, 30}}});
  MeetingContent content;
  content.screens = {ScreenWords{"Release Train Status", many_lines(15)}};
  for (const auto& c : cases) {
    DeckRequest request;
    request.content_density = c.density;
    request.audience = c.audience;
    auto slides = compose_deck(request, scan, content);
    const DeckSlide* screen = find(slides, "Release Train Status");
    ASSERT_NE(screen, nullptr) << c.density << " " << c.audience;
    EXPECT_EQ(screen->kind, DeckSlide::Kind::kPicture);
    EXPECT_EQ(screen->picture.png, "png");
    // An ASSERT rather than an EXPECT, because front() on the next line needs at least one bullet.
    ASSERT_EQ(screen->bullets.size(), c.bullets) << c.density << " " << c.audience;
    EXPECT_EQ(screen->bullets.front(), "Line number 1");  // the top lines are kept
  }
}

TEST(ScreenSlidesTest, AScreenWithoutTextKeepsItsPictureUnderAPlainTitle) {
  // The first screen is shown twice and has no words; the second is shown in between and has a
  // title and a line.
  auto scan = scan_of({{{12, 40}, {70, 80}}, {{40, 70}}});
  MeetingContent content;
  content.screens = {ScreenWords{}, ScreenWords{"Risks", {"Prices may rise"}}};
  for (const char* illustrations : {"ai", "none"}) {
    DeckRequest request;
    request.illustrations = illustrations;
    auto slides = compose_deck(request, scan, content);
    // The plain title comes from the first span alone: 12 to 40 seconds becomes 0:12 to 0:40, and
    // the later showing at 70 seconds does not appear in it.
    const DeckSlide* plain = find(slides, "Shared screen, 0:12" + kDash + "0:40");
    ASSERT_NE(plain, nullptr) << illustrations;
    // The picture stays even with "none", since this screen has no text that could stand in for
    // it.
    EXPECT_EQ(plain->kind, DeckSlide::Kind::kPicture) << illustrations;
    EXPECT_TRUE(plain->bullets.empty());
    const DeckSlide* risks = find(slides, "Risks");
    ASSERT_NE(risks, nullptr);
    // "none": text only where there is text.
    bool text_only = std::string(illustrations) == "none";
    EXPECT_EQ(risks->kind, text_only ? DeckSlide::Kind::kBullets : DeckSlide::Kind::kPicture);
    EXPECT_EQ(risks->picture.png.empty(), text_only);
  }
}

// The first screen moves onto the deck's cover only when it looks like a cover and other screens
// follow. Each case changes one condition and expects either the screen on the cover or a content
// slide of its own, never both.
TEST(ScreenSlidesTest, ARecordingsOwnCoverIsTheDecksCoverNotAlsoItsFirstSlide) {
  struct Case {
    const char* what;
    std::string user_title;
    ScreenWords first;
    size_t screens;
    std::string cover_title;
    bool first_is_slide;  // the first screen still has a content slide of its own
  };
  // The last field is what separates a cover from content with the same words: the third case
  // below repeats this title and line with false and stays a slide. A given title is compared
  // without regard to case, and the user's spelling wins, so "sales review" matches this cover and
  // is what the cover shows.
  const ScreenWords cover{"Sales Review", {"Regional leads, March"}, true};
  const Case cases[] = {
      {"a cover and no title given", "", cover, 3, "Sales Review", false},
      {"a title alone", "", ScreenWords{"Sales Review", {}, true}, 3, "Sales Review", false},
      {"a title and a line at the left margin are content", "",
       ScreenWords{"Sales Review", {"Regional leads, March"}, false}, 3, "Meeting slides", true},
      {"the user's title is the cover's", "sales review", cover, 3, "sales review", false},
      {"the user's title is another", "Finance team", cover, 3, "Finance team", true},
      {"a first screen with bullets is content", "",
       ScreenWords{"Sales Review", {"North grew", "South fell"}, true}, 3, "Meeting slides", true},
      {"a first line too long for a cover's", "",
       ScreenWords{"Sales Review",
                   {"North closed three large deals this quarter and the partner channel doubled "
                    "its pipeline"},
                   true},
       3, "Meeting slides", true},
      {"the only screen stays a slide", "", cover, 1, "Meeting slides", true},
  };
  // Screens last 20 seconds each, one after the other: 0 to 20, 20 to 40, 40 to 60. The later ones
  // are called "Screen 1" and "Screen 2", so the first screen's title can't be counted on them by
  // mistake.
  for (const auto& c : cases) {
    std::vector<std::vector<TimeSpan>> shown;
    MeetingContent content;
    for (size_t i = 0; i < c.screens; ++i) {
      shown.push_back({{i * 20.0, i * 20.0 + 20}});
      content.screens.push_back(i == 0 ? c.first
                                       : ScreenWords{"Screen " + std::to_string(i), {"A line"}});
    }
    DeckRequest request;
    request.hints.title = c.user_title;
    auto slides = compose_deck(request, scan_of(shown), content);
    EXPECT_EQ(slides.front().title, c.cover_title) << c.what;
    // Counting starts after the cover, which may carry the same title. Counted from the start, the
    // first case would give 1 although the screen has no slide of its own.
    const size_t first_slides = static_cast<size_t>(
        std::count_if(slides.begin() + 1, slides.end(),
                      [&](const DeckSlide& s) { return s.title == c.first.title; }));
    EXPECT_EQ(first_slides, c.first_is_slide ? 1u : 0u) << c.what;
    const auto& cover_lines = slides.front().bullets;
    const bool line_on_cover =
        !c.first.bullets.empty() && std::find(cover_lines.begin(), cover_lines.end(),
                                              c.first.bullets.front()) != cover_lines.end();
    // A screen taken up by the cover brings its line along. The case with a title alone has no
    // line to bring, so it expects none on the cover.
    EXPECT_EQ(line_on_cover, !c.first_is_slide && !c.first.bullets.empty()) << c.what;
  }
}

TEST(ScreenSlidesTest, NotesHoldWhatWasSaidWhileTheScreenWasShown) {
  // Shown twice: both spans are asked for, in order.
  auto scan = scan_of({{{0, 10}, {50, 60}}, {{10, 50}}});
  MeetingContent content;
  content.screens = {ScreenWords{"Budget", {"Costs"}}, ScreenWords{"Hiring", {"Two engineers"}}};
  // The answers depend on the exact start and end of a span. A span that is merged, shifted or cut
  // gets "unexpected span", which then turns up in the notes and fails the comparison.
  content.notes_for = [](double start, double end) -> std::string {
    if (start == 0 && end == 10)
      return "Others: The budget is fine.\nTalk time: Others 0:04.";
    if (start == 50 && end == 60)
      return "You: Back to the budget.";
    if (start == 10 && end == 50)
      return "";
    return "unexpected span";
  };
  DeckRequest request;
  auto slides = compose_deck(request, scan, content);
  // The heading line names both spans, and the two answers follow in time order, each starting on
  // a new line.
  EXPECT_EQ(find(slides, "Budget")->notes, "On screen 0:00" + kDash + "0:10 and 0:50" + kDash +
                                               "1:00.\nOthers: The budget is fine.\nTalk time: "
                                               "Others 0:04.\nYou: Back to the budget.");
  // An empty answer adds nothing, not even a line break: only the heading with the span is left.
  EXPECT_EQ(find(slides, "Hiring")->notes, "On screen 0:10" + kDash + "0:50.");

  // With speaker notes off, the heading with the spans goes too, and the check covers every slide,
  // the cover included.
  request.speaker_notes = false;
  for (const auto& slide : compose_deck(request, scan, content))
    EXPECT_TRUE(slide.notes.empty()) << slide.title;
}

// Shared content whose details matter to several tests. The second key point contains "follow",
// one of the words by which the library picks slides to read action items from. The action items
// join task and owner with an em dash, and the previous items are pairs of an item and its status.
// Tests that need less clear the lists on their own copy.
MeetingContent talk_content() {
  MeetingContent content;
  content.screens = {ScreenWords{"Budget", {"Costs"}}, ScreenWords{"Hiring", {"Plan"}}};
  content.key_points = {"Revenue grew twelve percent.", "We will follow up on hiring.",
                        "Supplier prices may rise."};
  content.action_items = {"Send the budget \xE2\x80\x94 Maria, by Friday",
                          "Update the roadmap \xE2\x80\x94 You"};
  content.previous_items = {{"Book the venue", "completed"}, {"Draft the plan", "in progress"}};
  return content;
}

// The same request and content are composed twice with only the audience changed. For executives
// the three summary slides move as a block to just behind the cover, and the agenda then leads the
// content slides; the order inside each block stays the same.
TEST(DeckOrderTest, ExecutivesGetTheSummaryFirstOthersAfterTheContent) {
  auto scan = scan_of({{{0, 30}}, {{30, 60}}});
  DeckRequest request;
  request.hints.agenda = "Budget\nHiring";
  request.hints.previous_actions = "Book the venue\nDraft the plan";
  const std::vector<std::string> general = {"Meeting slides",
                                            "Agenda",
                                            "Budget",
                                            "Hiring",
                                            "Key points",
                                            "Action Items",
                                            "Previous Action Items Update"};
  EXPECT_EQ(titles(compose_deck(request, scan, talk_content())), general);
  request.audience = "executive";
  const std::vector<std::string> executive = {
      "Meeting slides", "Key points", "Action Items", "Previous Action Items Update",
      "Agenda",         "Budget",     "Hiring"};
  EXPECT_EQ(titles(compose_deck(request, scan, talk_content())), executive);
}

TEST(DeckOrderTest, MaxSlidesIsAHardLimitThatKeepsTheCoverAndTheSummary) {
  std::vector<std::vector<TimeSpan>> screens;
  // Screens start every 10 seconds and last 5 to 8 seconds in turn, so screen 3 runs from 30 to
  // 38. The 25 screens alone outnumber the largest limit tried, which is 20. Only the first two
  // have words, so compose_deck must cope with a words list shorter than the scan's.
  for (int i = 0; i < 25; ++i)
    screens.push_back({{i * 10.0, i * 10.0 + 5 + i % 4}});
  auto scan = scan_of(screens, 250);
  MeetingContent content = talk_content();
  DeckRequest request;
  request.hints.agenda = "Budget";
  request.hints.other_lines = {"Bring the numbers"};
  // Three is the tightest limit here: cover, key points and action items fill it, with no room for
  // a screen. At 4 there is one place left for anything else.
  for (int max : {3, 4, 7, 10, 20}) {
    request.max_slides = max;
    auto slides = compose_deck(request, scan, content);
    // Equality, not just an upper bound: with this much material the deck must also use every
    // place it is allowed.
    EXPECT_EQ(static_cast<int>(slides.size()), max);
    EXPECT_EQ(slides.front().kind, DeckSlide::Kind::kTitle);
    EXPECT_NE(find(slides, "Action Items"), nullptr) << max;
    EXPECT_NE(find(slides, "Key points"), nullptr) << max;
  }
}

// The title loses the spaces around it, and the role is shown with a capital letter. The
// participants come before the role.
TEST(DeckOrderTest, TheCoverKeepsTheHintsTitleParticipantsAndRole) {
  DeckRequest request;
  request.hints.title = " Q2 Review ";
  request.hints.role = "engineering";
  request.participants = "Maria, Peter";
  auto slides = compose_deck(request, scan_of({{{0, 30}}}), talk_content());
  EXPECT_EQ(slides[0].kind, DeckSlide::Kind::kTitle);
  EXPECT_EQ(slides[0].title, "Q2 Review");
  const std::vector<std::string> lines = {"Participants: Maria, Peter",
                                          "Prepared for: Engineering"};
  EXPECT_EQ(slides[0].bullets, lines);
}

TEST(DeckOrderTest, ASoundOnlyRecordingGetsSlidesFromItsTopics) {
  // No picture track and no screens: the topics take their place, and their spans cover the 300
  // seconds without a gap.
  RecordingScan scan{false, 300, {}};
  MeetingContent content = talk_content();
  content.screens.clear();
  content.previous_items.clear();
  content.topics = {{0, 120, "Customer onboarding", {"Customers drop off at payment."}},
                    {120, 300, "Support tickets", {"Tickets doubled."}}};
  content.notes_for = [](double, double) { return std::string("Others: Hello."); };
  auto slides = compose_deck(DeckRequest{}, scan, content);
  const std::vector<std::string> want = {"Meeting slides", "Customer onboarding", "Support tickets",
                                         "Key points", "Action Items"};
  EXPECT_EQ(titles(slides), want);
  EXPECT_EQ(slides[1].kind, DeckSlide::Kind::kBullets);
  EXPECT_EQ(slides[1].bullets, std::vector<std::string>{"Customers drop off at payment."});
  // The topic's span, 120 to 300 seconds, is written as 2:00 to 5:00, and the heading says "Talked
  // about" where a screen's notes say "On screen".
  EXPECT_EQ(slides[2].notes, "Talked about 2:00" + kDash + "5:00.\nOthers: Hello.");
}

// The library's reading of a previous deck: in slide entry name order, every slide whose
// XML mentions actions, next steps or follow-ups gives its runs longer than five
// characters, its title run left out.
std::vector<std::string> library_action_items(const std::map<std::string, std::string>& deck) {
  // The pattern must match the whole name, which leaves out relationship parts and notes. Names
  // sort as text, so slide10.xml comes before slide2.xml; in a deck of up to nine slides this is
  // the same as slide order.
  std::vector<std::string> names;
  for (const auto& [name, _] : deck)
    if (std::regex_match(name, std::regex(R"(ppt/slides/slide\d+\.xml)")))
      names.push_back(name);
  std::sort(names.begin(), names.end());
  std::vector<std::string> items;
  for (const auto& name : names) {
    // The lower-case copy serves only the search for the words. The runs are taken from the
    // original XML, so the items keep their capitals.
    std::string lower = deck.at(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    if (lower.find("action") == std::string::npos && lower.find("next step") == std::string::npos &&
        lower.find("follow") == std::string::npos)
      continue;
    auto runs = text_runs(deck.at(name));
    // Starting at 1 skips the title run. Length is counted in bytes and must be over five, so
    // "Costs" is dropped while "Book the venue" is kept.
    for (size_t i = 1; i < runs.size(); ++i)
      if (runs[i].size() > 5)
        items.push_back(runs[i]);
  }
  return items;
}

TEST(ActionItemsSlideTest, TheLibraryReadsBackExactlyTheItems) {
  MeetingContent content = talk_content();
  // The slide with previous items has "Action" in its title, so the library would read its lines
  // as well; without them the result must be this meeting's items alone.
  content.previous_items.clear();
  DeckRequest request;
  auto slides = compose_deck(request, scan_of({{{0, 30}}, {{30, 60}}}), content);
  // A key point that speaks of following up stays off the summary slide.
  const std::vector<std::string> points = {"Revenue grew twelve percent.",
                                           "Supplier prices may rise."};
  // Had the point with "follow up" stayed here, the library would take this slide for one with
  // actions and return its key points as items.
  EXPECT_EQ(find(slides, "Key points")->bullets, points);
  auto pptx = write_pptx(slides, design_for("professional", "blue"), "Deck");
  ASSERT_TRUE(pptx) << pptx.error();
  auto deck = read_zip(*pptx);
  ASSERT_TRUE(deck);
  EXPECT_EQ(library_action_items(*deck), content.action_items);
}

TEST(PreviousItemsTest, StatusesAreShownAndStrippedWhenReadBack) {
  MeetingContent content = talk_content();
  auto slides = compose_deck(DeckRequest{}, scan_of({{{0, 30}}}), content);
  const DeckSlide* update = find(slides, "Previous Action Items Update");
  ASSERT_NE(update, nullptr);
  const std::vector<std::string> items_shown = {"Book the venue", "Draft the plan"};
  const std::vector<std::string> statuses = {"\xE2\x80\x94 completed", "\xE2\x80\x94 in progress"};
  // Items and statuses are kept in two lists matched by position, so a status can be written as a
  // run of its own behind its item.
  EXPECT_EQ(update->bullets, items_shown);
  EXPECT_EQ(update->bullet_tails, statuses);
  EXPECT_EQ(update->notes,
            "Status of each item, as judged from what was said:\nBook the venue: "
            "completed.\nDraft the plan: in progress.");
  // Read back by the library, the slide gives the items without their statuses; the
  // statuses still show on the slide, after each item.
  auto pptx = write_pptx(slides, design_for("professional", "blue"), "Deck");
  ASSERT_TRUE(pptx);
  auto deck = read_zip(*pptx);
  ASSERT_TRUE(deck);
  std::vector<std::string> read_back = library_action_items(*deck);
  // The Action Items slide comes before the update slide, so this meeting's items are expected
  // first. The statuses are longer than five bytes, so the length rule alone would not keep them
  // out.
  std::vector<std::string> want = content.action_items;
  want.insert(want.end(), items_shown.begin(), items_shown.end());
  EXPECT_EQ(read_back, want);
  // The notes name the venue too, so the search is held to parts under ppt/slides/. If no slide
  // has the item, xml stays empty and the check below fails.
  std::string xml;
  for (const auto& [name, part] : *deck)
    if (part.find("Book the venue") != std::string::npos && name.rfind("ppt/slides/", 0) == 0)
      xml = part;
  EXPECT_NE(xml.find("<a:t xml:space=\"preserve\"> \xE2\x80\x94 completed</a:t>"),
            std::string::npos);
  // Fed back as the next meeting's previous items, twice over, the statuses go; the items
  // arrive as plain text, so an entity typed as such stays as typed.
  const std::vector<std::string> items = {"Book the venue", "Draft the plan", "Call Maria",
                                          "Budget for R&amp;D"};
  // One case per line: a single status, two statuses in a row that must both go, a list dash with
  // no status, and an entity that must not be decoded.
  EXPECT_EQ(previous_item_lines("Book the venue \xE2\x80\x94 completed\n"
                                "Draft the plan \xE2\x80\x94 in progress \xE2\x80\x94 not started\n"
                                "- Call Maria\n"
                                "Budget for R&amp;D \xE2\x80\x94 completed"),
            items);
}

TEST(DeckDesignTest, ThemesAndStylesLookDifferent) {
  const char* themes[] = {"blue", "green", "purple", "orange", "dark", "warm"};
  const char* styles[] = {"professional", "creative", "minimal", "bold", "dark"};
  std::set<std::string> palettes;
  for (const char* theme : themes) {
    DeckDesign d = deck_design("professional", theme);
    // The three colours joined make one key per theme. Two themes may share a colour, but not all
    // three.
    palettes.insert(d.accent + d.background + d.text);
  }
  EXPECT_EQ(palettes.size(), std::size(themes));
  // Each style writes a different slide for the same content: fonts, title place, bands.
  std::vector<DeckSlide> one = {
      DeckSlide{DeckSlide::Kind::kBullets, "Budget", "", {"Costs"}, {}, ""}};
  std::set<std::string> looks;
  std::set<std::string> fonts;
  for (const char* style : styles) {
    DeckDesign d = deck_design(style, "blue");
    // An empty title font means that titles use the body font, so that is the one counted.
    fonts.insert(d.title_font.empty() ? d.font : d.title_font);
    auto pptx = write_pptx(one, d, "Deck");
    ASSERT_TRUE(pptx);
    auto deck = read_zip(*pptx);
    ASSERT_TRUE(deck);
    // The slides go straight to write_pptx without compose_deck, so no cover is added and
    // slide1.xml is the content slide itself.
    looks.insert(deck->at("ppt/slides/slide1.xml"));
  }
  EXPECT_EQ(looks.size(), std::size(styles));
  // Styles may share a title font; three different ones among the five are enough, as the slide
  // XML already has to differ for each style.
  EXPECT_GE(fonts.size(), 3u);
  EXPECT_TRUE(deck_design("creative", "blue").title_centered);
  EXPECT_FALSE(deck_design("professional", "blue").title_centered);
}

TEST(DeckPipelineTest, TextSlidesOfOneTemplateBecomeSlidesWithTheirOwnTitles) {
  // Two slides that differ only in their words (about 3 % of a small grey frame).
  auto folder = make_temp_folder("vantiro-pipeline-");
  std::vector<std::filesystem::path> pictures;
  const std::pair<const char*, std::vector<std::string>> slides[] = {
      {"Regional Sales Results",
       {"North region closed three deals", "South region missed its target"}},
      {"Hiring and Team Growth", {"Two engineers start next month", "Support adds one person"}},
  };
  for (const auto& [title, lines] : slides) {
    // Every picture gets a numbered folder, because make_text_picture leaves its result as
    // slide.png in the folder it is given and a second one would replace the first.
    auto dir = folder / std::to_string(pictures.size());
    std::filesystem::create_directories(dir);
    make_text_picture(dir, title, lines);
    pictures.push_back(dir / "slide.png");
  }
  make_picture_video(pictures, 3, folder / "talk.mp4");
  DeckRequest request;
  request.hints.title = "Sales";
  auto deck = generate_deck(folder / "talk.mp4", request, DeckEngines{VANTIRO_OCR_WORKER, folder});
  ASSERT_TRUE(deck) << deck.error();
  auto parts = read_zip(deck->pptx);
  ASSERT_TRUE(parts);
  std::vector<std::vector<std::string>> runs;
  for (const auto& slide : slide_parts(*parts))
    runs.push_back(text_runs(slide));
  // The cover and one slide per picture. Were the two pictures taken for one screen, there would
  // be only 2, and the index below would run past the end.
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[1],
            (std::vector<std::string>{"Regional Sales Results", "North region closed three deals",
                                      "South region missed its target"}));
  EXPECT_EQ(runs[2],
            (std::vector<std::string>{"Hiring and Team Growth", "Two engineers start next month",
                                      "Support adds one person"}));
  std::filesystem::remove_all(folder);
}

// The real road from sound to deck: a screen with text and a commitment said on each side
// (espeak-ng), heard by the speech worker, become the screen's slide with notes by side and
// an "Action Items" slide with the items only, worded as the screen words them.
TEST(DeckPipelineTest, WhatWasSaidBecomesNotesAndActionItems) {
  auto folder = make_temp_folder("vantiro-talk-pipeline-");
  // The first line tells of the same task as the first sentence spoken below, but in other words:
  // "Maria sends" here, "Maria will send" there. That difference shows which wording the item
  // takes.
  make_text_picture(folder, "Next Steps",
                    {"Maria sends the updated budget to finance", "Onboarding proposal"});
  make_picture_video({folder / "slide.png"}, 12, folder / "screen.mp4");
  const std::string others = "Maria will send the updated budget to finance by Friday.";
  const std::string you = "I will prepare the onboarding proposal by the end of the month.";
  const std::string f = folder.string();
  // Each sound goes onto an audio track of its own: the first starts after 1 second, the second
  // after 6, and both are padded with silence to the video's 12 seconds. The steps are joined with
  // &&, so a failure in one gives a non-zero result. Texts and paths stand in single quotes for
  // the shell, so neither may contain one.
  std::string cmd = "espeak-ng -v en-us -s 150 -w '" + f + "/o.wav' '" + others +
                    "' && espeak-ng -v en-us -s 150 -w '" + f + "/y.wav' '" + you +
                    "' && ffmpeg -loglevel error -y -i '" + f + "/screen.mp4' -i '" + f +
                    "/o.wav' -i '" + f +
                    "/y.wav' -filter_complex "
                    "'[1:a]adelay=delays=1000:all=1,apad=whole_dur=12[o];"
                    "[2:a]adelay=delays=6000:all=1,apad=whole_dur=12[y]'"
                    " -map 0:v -map '[o]' -map '[y]' -c:v copy -c:a aac -ac 2 -ar 48000 -t 12 '" +
                    f + "/meeting.mp4'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  DeckRequest request;
  request.hints.title = "Budget";
  // Only "Maria" is spoken; the full name expected on the item can come only from this list.
  request.participants = "Maria Lopez";
  // The third field turns on listening: the pipeline test above leaves it out and gets its slides
  // from the screen text alone.
  auto deck = generate_deck(folder / "meeting.mp4", request,
                            DeckEngines{VANTIRO_OCR_WORKER, folder, VANTIRO_SPEECH_WORKER});
  ASSERT_TRUE(deck) << deck.error();
  auto parts = read_zip(deck->pptx);
  ASSERT_TRUE(parts);
  std::vector<std::vector<std::string>> runs;
  for (const auto& slide : slide_parts(*parts))
    runs.push_back(text_runs(slide));
  // Compares the first run only, which is the slide's title, so a slide that merely mentions the
  // words is not found. The pointer goes into runs, which must not change while it is in use.
  auto titled = [&](const std::string& title) -> const std::vector<std::string>* {
    for (const auto& r : runs)
      if (!r.empty() && r.front() == title)
        return &r;
    return nullptr;
  };
  ASSERT_TRUE(titled("Next Steps"));
  const auto* items = titled("Action Items");
  ASSERT_TRUE(items);
  // The commitments heard, each on its own line with its owner and due time, and nothing
  // else. The built-in recogniser mishears words of the system-sound one but its cue, owner
  // and deadline reliably: the item takes the wording of the screen that shows it.
  std::string shown;
  // All lines joined, title included, so that a failed check below prints what was really on the
  // slide.
  for (const auto& line : *items)
    shown += line + " | ";
  // Entry 0 is the title, so two entries mean at least one item, and the items start at index 1.
  ASSERT_GE(items->size(), 2u) << shown;
  EXPECT_NE((*items)[1].find("Maria Lopez, by Friday"), std::string::npos) << shown;
  // rfind with position 0 matches only at the very start, so the item must open with the screen's
  // wording.
  EXPECT_EQ((*items)[1].rfind("Maria sends the updated budget to finance", 0), 0u) << shown;
  for (size_t i = 1; i < items->size(); ++i)
    EXPECT_NE((*items)[i].find(" — "), std::string::npos) << shown;
  // The notes say who spoke.
  std::string notes;
  // Runs from all notes pages are gathered into one text, since the check is that both speakers
  // are named somewhere, not on which page.
  for (const auto& [name, xml] : *parts)
    if (name.starts_with("ppt/notesSlides/notesSlide"))
      for (const auto& run : text_runs(xml))
        notes += run + "\n";
  EXPECT_NE(notes.find("You"), std::string::npos) << notes;
  EXPECT_NE(notes.find("Others"), std::string::npos) << notes;
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vantiro::service::testing

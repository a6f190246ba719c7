#include "screens/screen_text.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>

namespace vantiro::service::screens {
namespace {

constexpr double kMinConfidence = 30;
constexpr int kMinTitleLetters = 3;
// Text this close to an edge (as a share of the picture) and smaller than the body text is
// chrome, a footer or a name tag.
constexpr double kEdgeShareY = 0.07;
constexpr double kEdgeShareX = 0.04;
constexpr double kSmallShare = 0.8;
// Lines count as one title when their words are within this share of each other's height.
constexpr double kSameHeight = 0.2;

// Characters bullets are misread as when they stand alone before a line's text.
bool is_marker(const std::string& word) {
  static const char* const kMarkers[] = {"e",
                                         "o",
                                         "*",
                                         "-",
                                         "+",
                                         ">",
                                         "\xC2\xA2" /* ¢ */,
                                         "\xC2\xAB" /* « */,
                                         "\xC2\xBB" /* » */,
                                         "\xC2\xA9" /* © */,
                                         "\xC2\xB0" /* ° */,
                                         "\xC2\xAE" /* ® */,
                                         "\xC2\xB7" /* · */,
                                         "\xE2\x80\xA2" /* • */,
                                         "\xE2\x80\x93" /* – */,
                                         "\xE2\x80\x94" /* — */,
                                         "\xE2\x80\x98" /* ‘ */,
                                         "\xE2\x80\x99" /* ’ */,
                                         "\xE2\x80\xBA" /* › */,
                                         "\xE2\x80\xB9" /* ‹ */,
                                         "\xE2\x84\xA2" /* ™ */,
                                         "\xC2\xAE\xE2\x84\xA2" /* ®™ */,
                                         "\xE2\x96\xA0" /* ■ */,
                                         "\xE2\x96\xAA" /* ▪ */,
                                         "\xE2\x97\xA6" /* ◦ */,
                                         "\xE2\x97\x8F" /* ● */};
  return std::find(std::begin(kMarkers), std::end(kMarkers), word) != std::end(kMarkers);
}

// A marker glued to the first word ("•Revenue").
std::string without_glued_marker(std::string word) {
  for (const char* glued : {"\xE2\x80\xA2", "\xC2\xB7", "*", "\xC2\xAB", "\xC2\xA2", "\xC2\xBB",
                            "\xE2\x80\xBA", "\xE2\x84\xA2", "\xC2\xAE", ">"}) {
    std::string g = glued;
    if (word.size() > g.size() && word.rfind(g, 0) == 0)
      return word.substr(g.size());
  }
  return word;
}

// How tall a word's capitals are, from the height of its box: the box reaches down to
// the descenders when the word has "g", "p", "y"..., and only to the height of small letters
// when it has neither a capital, a digit nor a tall small letter. Lines of one size then
// measure alike whatever their letters ("Pipeline by Region and" over "Deal Stage"). The
// shares are those of common sans-serif faces (descenders about a quarter of an em, small
// letters three quarters of a capital).
constexpr double kCapitalShareWithDescender = 0.78;
constexpr double kCapitalShareOfSmallWithDescender = 0.92;
constexpr double kCapitalsOverSmallLetters = 1.33;

double capital_height(const std::string& word, int box_height) {
  bool tall = false, descends = false;
  for (unsigned char c : word) {
    tall = tall || c >= 0x80 || std::isupper(c) != 0 || std::isdigit(c) != 0 ||
           std::strchr("bdfhijklt()[]{}|/\\$@", c) != nullptr;
    descends = descends || std::strchr("gjpqy,;()[]{}|", c) != nullptr;
  }
  const double h = box_height;
  if (descends)
    return h * (tall ? kCapitalShareWithDescender : kCapitalShareOfSmallWithDescender);
  return tall ? h : h * kCapitalsOverSmallLetters;
}

struct Line {
  std::string text;
  int letters = 0;
  double height = 0;  // the median height of its confident words' capitals
  int top = 0;
  int bottom = 0;
  int left = 0;       // where the line starts, marker included
  int text_left = 0;  // where its text starts
  int right = 0;
  bool marker = false;
};

int count_letters(const std::string& text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || (c & 0x80) != 0;
  }));
}

std::optional<Line> clean_line(const ReadLine& read) {
  std::vector<const ReadWord*> words;
  for (const auto& word : read.words)
    if (word.confidence > kMinConfidence && !word.text.empty())
      words.push_back(&word);
  // A marker read on a line of its own ("e", "»", "™") is no text: its bullet's words
  // were read as the next line.
  if (std::all_of(words.begin(), words.end(), [](const ReadWord* w) { return is_marker(w->text); }))
    return std::nullopt;
  Line line;
  line.left = words.front()->box.left;
  line.top = words.front()->box.top;
  line.bottom = words.front()->box.bottom();
  size_t first = 0;
  if (words.size() > 1 && is_marker(words.front()->text)) {
    line.marker = true;
    first = 1;
  }
  line.text_left = words[first]->box.left;
  std::vector<double> heights;
  for (size_t i = first; i < words.size(); ++i) {
    std::string text = i == first ? without_glued_marker(words[i]->text) : words[i]->text;
    if (i == first && text != words[i]->text) {
      // The text starts after the glued marker and its gap, about a letter height in.
      line.marker = true;
      line.text_left = words[i]->box.left + words[i]->box.height;
    }
    line.text += (line.text.empty() ? "" : " ") + text;
    heights.push_back(capital_height(text, words[i]->box.height));
    line.top = std::min(line.top, words[i]->box.top);
    line.bottom = std::max(line.bottom, words[i]->box.bottom());
    line.right = std::max(line.right, words[i]->box.right());
  }
  // The lower median: a word the reader boxed badly moves it least.
  std::sort(heights.begin(), heights.end());
  line.height = heights[(heights.size() - 1) / 2];
  line.letters = count_letters(line.text);
  if (line.letters == 0)
    return std::nullopt;  // clocks, page numbers, stray marks
  return line;
}

bool near_edge(const Line& line, const ReadPage& page) {
  return line.top < page.height * kEdgeShareY || line.bottom > page.height * (1 - kEdgeShareY) ||
         line.left < page.width * kEdgeShareX || line.right > page.width * (1 - kEdgeShareX);
}

// A line centred on the screen, as a cover's title is (a short line at the left margin is
// not, however near its middle it ends).
constexpr double kCentredShare = 0.05;
constexpr double kIndentShare = 0.15;
bool centred_on(const Line& line, const ReadPage& page) {
  double middle = (line.left + line.right) / 2.0;
  return std::abs(middle - page.width / 2.0) <= kCentredShare * page.width &&
         line.left >= kIndentShare * page.width;
}

bool same_height(double a, double b) {
  return std::abs(a - b) <= kSameHeight * std::max(a, b);
}

double median_height(const std::vector<Line>& lines) {
  std::vector<double> heights;
  for (const auto& l : lines)
    heights.push_back(l.height);
  if (heights.empty())
    return 0;
  std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
  return heights[heights.size() / 2];
}

}  // namespace

ScreenText screen_text(const ReadPage& page) {
  std::vector<Line> lines;
  for (const auto& read : page.lines)
    if (auto line = clean_line(read))
      lines.push_back(std::move(*line));
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
    return a.top != b.top ? a.top < b.top : a.left < b.left;
  });

  // The tallest line wins; among lines about as tall, the highest on the screen.
  double tallest = 0;
  for (const auto& l : lines)
    if (l.letters >= kMinTitleLetters)
      tallest = std::max(tallest, l.height);
  std::vector<bool> in_title(lines.size(), false);
  ScreenText out;
  if (tallest > 0) {
    size_t pick = 0;
    while (!(lines[pick].letters >= kMinTitleLetters && same_height(lines[pick].height, tallest)))
      ++pick;
    in_title[pick] = true;
    double h = lines[pick].height;
    int top = lines[pick].top, bottom = lines[pick].bottom;
    // A wrapped title: neighbours right above or below with words of the same size.
    for (bool grew = true; grew;) {
      grew = false;
      for (size_t i = 0; i < lines.size(); ++i) {
        if (in_title[i] || !same_height(lines[i].height, h))
          continue;
        bool below = lines[i].top >= bottom - 0.3 * h && lines[i].top <= bottom + 0.9 * h;
        bool above = lines[i].bottom <= top + 0.3 * h && lines[i].bottom >= top - 0.9 * h;
        if (below || above) {
          in_title[i] = true;
          top = std::min(top, lines[i].top);
          bottom = std::max(bottom, lines[i].bottom);
          grew = true;
        }
      }
    }
    for (size_t i = 0; i < lines.size(); ++i)
      if (in_title[i])
        out.title += (out.title.empty() ? "" : " ") + lines[i].text;
  }
  bool centred = !out.title.empty();
  for (size_t i = 0; i < lines.size(); ++i)
    if (in_title[i])
      centred = centred && centred_on(lines[i], page);

  std::vector<Line> body;
  for (size_t i = 0; i < lines.size(); ++i)
    if (!in_title[i])
      body.push_back(lines[i]);
  const double body_height = median_height(body);
  // The bullet being built: where its text starts, whether it had a marker, its last line.
  std::optional<Line> current;
  for (const auto& line : body) {
    if (near_edge(line, page) && line.height < kSmallShare * body_height)
      continue;
    // A continuation: no marker of its own, starting where the text of the bullet above
    // starts (right of that bullet's marker), or in lower case right under it.
    bool continues = false;
    if (current && !line.marker) {
      double h = std::max(line.height, current->height);
      bool aligned = std::abs(line.text_left - current->text_left) <= 0.8 * h;
      bool close = line.top - current->bottom <= 0.9 * h;
      bool lower = std::islower(static_cast<unsigned char>(line.text[0])) != 0;
      continues = aligned && close && (current->marker || lower);
    }
    if (continues) {
      out.bullets.back() += " " + line.text;
      current->bottom = line.bottom;
    } else {
      out.bullets.push_back(line.text);
      current = line;
    }
    centred = centred && centred_on(line, page);
  }
  out.cover = centred && out.bullets.size() <= 1;
  return out;
}

}  // namespace vantiro::service::screens

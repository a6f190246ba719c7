/*
 * Turns a page of read text into JSON on one line and back, keeping the order of lines and words.
 * Writer and reader must agree on the short keys: b box, w words, t text, c confidence. Numbers
 * are not checked for range.
 */
#include "screens/text_lines.hpp"

#include <nlohmann/json.hpp>

namespace vantiro::service::screens {
namespace {

// Four numbers by position: left 10, top 20, width 300, height 40 gives [10,20,300,40], the order
// box_from reads.
nlohmann::json box_json(const PixelBox& b) {
  return nlohmann::json::array({b.left, b.top, b.width, b.height});
}

PixelBox box_from(const nlohmann::json& j) {
  return PixelBox{j.at(0).get<int>(), j.at(1).get<int>(), j.at(2).get<int>(), j.at(3).get<int>()};
}

}  // namespace

std::string page_to_json(const ReadPage& page) {
  nlohmann::json lines = nlohmann::json::array();
  for (const auto& line : page.lines) {
    nlohmann::json words = nlohmann::json::array();
    for (const auto& word : line.words)
      words.push_back({{"t", word.text}, {"b", box_json(word.box)}, {"c", word.confidence}});
    lines.push_back({{"b", box_json(line.box)}, {"w", std::move(words)}});
  }
  nlohmann::json out = {{"width", page.width}, {"height", page.height}, {"lines", lines}};
  // Text from a picture may hold anything; invalid UTF-8 becomes U+FFFD rather than an error.
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<ReadPage> page_from_json(const std::string& text) {
  // Bad syntax, a missing key or a wrong type throws at any depth, so one faulty word fails the
  // whole page.
  try {
    auto j = nlohmann::json::parse(text);
    ReadPage page;
    page.width = j.at("width").get<int>();
    page.height = j.at("height").get<int>();
    for (const auto& l : j.at("lines")) {
      ReadLine line;
      line.box = box_from(l.at("b"));
      for (const auto& w : l.at("w"))
        line.words.push_back(
            ReadWord{w.at("t").get<std::string>(), box_from(w.at("b")), w.at("c").get<double>()});
      page.lines.push_back(std::move(line));
    }
    return page;
  } catch (const nlohmann::json::exception&) {
    return make_error("the text reader answered something unreadable");
  }
}

}  // namespace vantiro::service::screens

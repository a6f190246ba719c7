#pragma once
// The text read from one screen picture, as line boxes of words, and how it travels from
// the text-reading worker to the service (one JSON object on one line). Plain records and
// pure functions; any thread.
#include <string>
#include <vector>

#include "vantiro/result.hpp"

namespace vantiro::service::screens {

struct PixelBox {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int right() const { return left + width; }
  int bottom() const { return top + height; }
};

struct ReadWord {
  std::string text;
  PixelBox box;
  double confidence = 0;  // 0..100 as the reader gives it
};

struct ReadLine {
  PixelBox box;
  std::vector<ReadWord> words;  // left to right
};

struct ReadPage {
  int width = 0;
  int height = 0;
  std::vector<ReadLine> lines;  // in reading order
};

std::string page_to_json(const ReadPage& page);
Result<ReadPage> page_from_json(const std::string& text);

}  // namespace vantiro::service::screens

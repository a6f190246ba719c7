#pragma once
// A picture as a deck carries it: PNG bytes and their size. The screens are found and read
// as such pictures, and the deck writer embeds them unchanged, so the type sits below both.
#include <string>

namespace vantiro::service {

struct DeckPicture {
  std::string png;  // PNG bytes
  int width = 0;
  int height = 0;
};

}  // namespace vantiro::service

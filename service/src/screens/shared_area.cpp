#include "screens/shared_area.hpp"

#include <algorithm>
#include <cstdlib>

namespace vantiro::service {
namespace {

// A cell changed between screens when its grey level moved by more than this (the slide
// detector's own measure of a change).
constexpr int kChangeLevel = 24;
// Changed cells this close together (in cells) belong to one patch: the lines of a slide
// lie a little apart, a window's clock lies far from the slide.
constexpr int kPatchReach = 3;
// A cell is the slide's background when its grey level is this close to it.
constexpr int kBackgroundLevel = 24;
// A found area covering more than this share of the picture is the whole screen; one
// under the smaller share is some small moving thing, not a shared screen.
constexpr double kMaxAreaShare = 0.85;
constexpr double kMinAreaShare = 0.10;

struct CellBox {
  int left, top, right, bottom;  // inclusive
};

// Per cell, the middle grey level over all screens: the picture the screens share.
std::vector<std::uint8_t> common_picture(const std::vector<ScreenLook>& looks, size_t cells) {
  std::vector<std::uint8_t> out(cells), values(looks.size());
  for (size_t c = 0; c < cells; ++c) {
    for (size_t i = 0; i < looks.size(); ++i)
      values[i] = looks[i].grey->pixels[c];
    auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    out[c] = *middle;
  }
  return out;
}

std::vector<bool> changed_cells(const std::vector<ScreenLook>& looks, size_t cells) {
  std::vector<bool> changed(cells, false);
  for (size_t c = 0; c < cells; ++c) {
    int low = 255, high = 0;
    bool busy = false;
    for (const auto& look : looks) {
      low = std::min<int>(low, look.grey->pixels[c]);
      high = std::max<int>(high, look.grey->pixels[c]);
      busy = busy || (look.busy != nullptr && c < look.busy->size() && (*look.busy)[c]);
    }
    changed[c] = !busy && high - low > kChangeLevel;
  }
  return changed;
}

// The box of the largest patch of changed cells, or nothing when no cell changed.
std::optional<CellBox> largest_patch(const std::vector<bool>& changed, int width, int height) {
  std::vector<int> patch(changed.size(), -1);
  std::optional<CellBox> best;
  size_t best_size = 0;
  std::vector<int> stack;
  for (int start = 0; start < width * height; ++start) {
    if (!changed[start] || patch[start] >= 0)
      continue;
    CellBox box{start % width, start / width, start % width, start / width};
    size_t size = 0;
    patch[start] = start;
    stack.assign(1, start);
    while (!stack.empty()) {
      int c = stack.back();
      stack.pop_back();
      ++size;
      int x = c % width, y = c / width;
      box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
             std::max(box.bottom, y)};
      for (int ny = std::max(0, y - kPatchReach); ny <= std::min(height - 1, y + kPatchReach); ++ny)
        for (int nx = std::max(0, x - kPatchReach); nx <= std::min(width - 1, x + kPatchReach);
             ++nx) {
          int n = ny * width + nx;
          if (changed[n] && patch[n] < 0) {
            patch[n] = start;
            stack.push_back(n);
          }
        }
    }
    if (size > best_size) {
      best_size = size;
      best = box;
    }
  }
  return best;
}

}  // namespace

std::optional<AreaShare> find_shared_area(const std::vector<ScreenLook>& looks) {
  if (looks.size() < 2 || looks.front().grey == nullptr)
    return std::nullopt;
  const int width = looks.front().grey->width, height = looks.front().grey->height;
  const size_t cells = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (width <= 0 || height <= 0)
    return std::nullopt;
  for (const auto& look : looks)
    if (look.grey == nullptr || look.grey->width != width || look.grey->height != height ||
        look.grey->pixels.size() != cells)
      return std::nullopt;

  auto patch = largest_patch(changed_cells(looks, cells), width, height);
  if (!patch)
    return std::nullopt;
  const auto common = common_picture(looks, cells);
  // Around the patch, a little beyond it: where the slides have text on some screens and
  // none on others, so that their background shows there on most screens.
  const CellBox around{std::max(0, patch->left - kPatchReach),
                       std::max(0, patch->top - kPatchReach),
                       std::min(width - 1, patch->right + kPatchReach),
                       std::min(height - 1, patch->bottom + kPatchReach)};
  // The slide's background: the most frequent grey level there, over all screens.
  std::vector<int> counts(256, 0);
  for (const auto& look : looks)
    for (int y = around.top; y <= around.bottom; ++y)
      for (int x = around.left; x <= around.right; ++x)
        ++counts[look.grey->pixels[static_cast<size_t>(y * width + x)]];
  const int background =
      static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin());
  auto like_background = [&](int c) {
    return std::abs(common[static_cast<size_t>(c)] - background) <= kBackgroundLevel;
  };
  // The slide's background reaches around its text up to the frame: fill it from the
  // patch, cell by cell.
  CellBox box = *patch;
  std::vector<bool> filled(cells, false);
  std::vector<int> stack;
  for (int y = around.top; y <= around.bottom; ++y)
    for (int x = around.left; x <= around.right; ++x)
      if (like_background(y * width + x)) {
        filled[static_cast<size_t>(y * width + x)] = true;
        stack.push_back(y * width + x);
      }
  while (!stack.empty()) {
    int c = stack.back();
    stack.pop_back();
    int x = c % width, y = c / width;
    box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
           std::max(box.bottom, y)};
    for (auto [nx, ny] : {std::pair{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}}) {
      if (nx < 0 || ny < 0 || nx >= width || ny >= height)
        continue;
      int n = ny * width + nx;
      if (!filled[static_cast<size_t>(n)] && like_background(n)) {
        filled[static_cast<size_t>(n)] = true;
        stack.push_back(n);
      }
    }
  }
  // A screen shared full size reaches the picture's edges on three sides or more (a
  // presenter's bar may take the fourth); a window keeps its frame around the slide.
  const int edges = (box.left == 0 ? 1 : 0) + (box.top == 0 ? 1 : 0) +
                    (box.right == width - 1 ? 1 : 0) + (box.bottom == height - 1 ? 1 : 0);
  if (edges >= 3)
    return std::nullopt;
  AreaShare area{static_cast<double>(box.left) / width, static_cast<double>(box.top) / height,
                 static_cast<double>(box.right + 1) / width,
                 static_cast<double>(box.bottom + 1) / height};
  double share = (area.right - area.left) * (area.bottom - area.top);
  if (share > kMaxAreaShare || share < kMinAreaShare)
    return std::nullopt;
  return area;
}

}  // namespace vantiro::service

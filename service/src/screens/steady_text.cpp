#include "screens/steady_text.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace vantiro::service::screens {
namespace {

constexpr size_t kMinPages = 3;
constexpr size_t kLenientPages = 5;
// Two lines stand at the same place when their centres are this close, as a share of the
// page's size (pictures of one recording can differ by a few pixels once cut).
constexpr double kSamePlace = 0.03;
// Letters that may be read differently between two readings of the same line.
constexpr double kMisreadShare = 0.2;

std::string letters_of(const ReadLine& line) {
  std::string out;
  for (const auto& word : line.words)
    for (unsigned char c : word.text)
      if (std::isalnum(c) != 0 || c >= 0x80)
        out.push_back(static_cast<char>(std::tolower(c)));
  return out;
}

size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1), next(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j)
    row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    next[0] = i;
    for (size_t j = 1; j <= b.size(); ++j)
      next[j] =
          std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    std::swap(row, next);
  }
  return row[b.size()];
}

struct Placed {
  std::string text;
  double x = 0, y = 0;  // centre, as shares of the page
};

Placed placed(const ReadLine& line, const ReadPage& page) {
  return Placed{letters_of(line), (line.box.left + line.box.width / 2.0) / std::max(page.width, 1),
                (line.box.top + line.box.height / 2.0) / std::max(page.height, 1)};
}

bool same_line(const Placed& a, const Placed& b) {
  if (a.text.empty() || b.text.empty())
    return false;
  if (std::abs(a.x - b.x) > kSamePlace || std::abs(a.y - b.y) > kSamePlace)
    return false;
  size_t longer = std::max(a.text.size(), b.text.size());
  if (std::min(a.text.size(), b.text.size()) < longer * (1 - kMisreadShare))
    return false;
  return static_cast<double>(edit_distance(a.text, b.text)) <=
         kMisreadShare * static_cast<double>(longer);
}

}  // namespace

void drop_steady_lines(std::vector<ReadPage>& pages) {
  if (pages.size() < kMinPages)
    return;
  // One reading in five may miss a line or garble it beyond the allowance.
  const size_t needed = pages.size() >= kLenientPages ? pages.size() - 1 : pages.size();
  std::vector<std::vector<Placed>> all(pages.size());
  for (size_t p = 0; p < pages.size(); ++p)
    for (const auto& line : pages[p].lines)
      all[p].push_back(placed(line, pages[p]));
  std::vector<std::vector<bool>> steady(pages.size());
  for (size_t p = 0; p < pages.size(); ++p) {
    steady[p].assign(all[p].size(), false);
    for (size_t l = 0; l < all[p].size(); ++l) {
      size_t on = 1;  // this page
      for (size_t q = 0; q < pages.size(); ++q)
        if (q != p && std::any_of(all[q].begin(), all[q].end(),
                                  [&](const Placed& other) { return same_line(all[p][l], other); }))
          ++on;
      steady[p][l] = on >= needed;
    }
  }
  for (size_t p = 0; p < pages.size(); ++p) {
    std::vector<ReadLine> kept;
    for (size_t l = 0; l < pages[p].lines.size(); ++l)
      if (!steady[p][l])
        kept.push_back(std::move(pages[p].lines[l]));
    pages[p].lines = std::move(kept);
  }
}

}  // namespace vantiro::service::screens

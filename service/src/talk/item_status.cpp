#include "talk/item_status.hpp"

#include <algorithm>
#include <optional>
#include <set>

#include "talk/text_tools.hpp"

namespace vantiro::service::talk {
namespace {

using Words = std::vector<std::string>;

// Between an item's text and its owner and due time (as action_item_line writes them).
constexpr std::string_view kItemDash = " \xE2\x80\x94 ";

bool has(const Words& w, std::initializer_list<const char*> seq) {
  for (size_t i = 0; i + seq.size() <= w.size(); ++i) {
    size_t k = i;
    bool all = true;
    for (const char* s : seq)
      all = all && w[k++] == s;
    if (all)
      return true;
  }
  return false;
}

bool says_in_progress(const Words& w) {
  return has(w, {"working", "on"}) || has(w, {"in", "progress"}) || has(w, {"started"}) ||
         has(w, {"almost"}) || has(w, {"halfway"}) || has(w, {"partly"}) || has(w, {"ongoing"}) ||
         has(w, {"underway"}) || has(w, {"nearly"}) || has(w, {"drafting"}) ||
         has(w, {"progress"}) || has(w, {"first", "draft"});
}

bool says_not_started(const Words& w) {
  return has(w, {"not", "yet"}) || has(w, {"haven't"}) || has(w, {"have", "not"}) ||
         has(w, {"hasn't"}) || has(w, {"has", "not"}) || has(w, {"still", "need"}) ||
         has(w, {"didn't"}) || has(w, {"did", "not"}) || has(w, {"not", "started"}) ||
         has(w, {"no", "progress"}) || has(w, {"yet", "to"}) || has(w, {"blocked"});
}

bool says_completed(const Words& w) {
  for (const char* word : {"done", "finished", "completed", "complete", "sent", "delivered",
                           "shipped", "closed", "resolved", "merged", "submitted", "published",
                           "fixed", "signed", "approved", "booked", "handled"})
    if (has(w, {word}))
      return true;
  return has(w, {"wrapped", "up"}) || has(w, {"took", "care"});
}

}  // namespace

ItemStatus judge_item_status(std::string_view item, const Transcript& transcript) {
  // An item as an "Action Items" slide writes it, "Send the budget — Maria Lopez, by
  // Friday": the owner and due time after the dash help to tell a mention, but nobody
  // reporting on the item says them again, so they are not needed for one.
  std::string_view tail;
  if (auto dash = item.find(kItemDash); dash != std::string_view::npos) {
    tail = item.substr(dash + kItemDash.size());
    item = item.substr(0, dash);
  }
  auto item_stems = content_stems(item);
  std::set<std::string> wanted(item_stems.begin(), item_stems.end());
  if (wanted.empty())
    return ItemStatus::kNotStarted;
  std::set<std::string> helping;
  for (auto& s : content_stems(tail))
    if (!wanted.count(s))
      helping.insert(std::move(s));
  // Mentions: utterances that share at least half of the item's words (two at least when
  // the item has more than two), one of them from the item's text, the latest one with a
  // cue deciding.
  const size_t needed = std::max<size_t>(wanted.size() > 2 ? 2 : 1, (wanted.size() + 1) / 2);
  std::optional<ItemStatus> status;
  for (const auto& u : transcript.utterances) {
    auto stems = content_stems(u.text);
    std::set<std::string> mine(stems.begin(), stems.end());
    size_t shared = 0;
    for (const auto& s : wanted)
      shared += mine.count(s);
    if (shared == 0)
      continue;
    for (const auto& s : helping)
      shared += mine.count(s);
    if (shared < needed)
      continue;
    Words w = words_of(u.text);
    // "Almost done" and "started, not finished" are under way; "not yet" alone is not.
    if (says_in_progress(w))
      status = ItemStatus::kInProgress;
    else if (says_not_started(w))
      status = ItemStatus::kNotStarted;
    else if (says_completed(w))
      status = ItemStatus::kCompleted;
  }
  return status.value_or(ItemStatus::kNotStarted);
}

std::string_view item_status_text(ItemStatus status) {
  switch (status) {
    case ItemStatus::kCompleted:
      return "completed";
    case ItemStatus::kInProgress:
      return "in progress";
    case ItemStatus::kNotStarted:
      return "not started";
  }
  return "not started";
}

}  // namespace vantiro::service::talk

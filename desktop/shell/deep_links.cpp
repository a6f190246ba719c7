/*
 * Filters system URLs down to deep links and emits each batch, or holds it until the page is
 * ready.
 */
#include "shell/deep_links.hpp"

#include "shell/url_policy.hpp"

namespace vantiro::desktop {

void DeepLinkQueue::deliver(const std::vector<std::string>& urls) {
  std::vector<std::string> links;
  for (const auto& url : urls) {
    if (is_deep_link(url))
      links.push_back(url);
  }
  if (links.empty())
    return;
  if (ready_) {
    emit_(links);
  } else {
    held_.push_back(std::move(links));
  }
}

void DeepLinkQueue::page_ready() {
  if (ready_)
    return;
  ready_ = true;
  // Moved out before emitting, so a deliver or page_unloaded made from within emit_ does not
  // change the list being walked.
  auto held = std::move(held_);
  held_.clear();
  for (const auto& links : held)
    emit_(links);
}

}  // namespace vantiro::desktop

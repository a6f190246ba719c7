// Deep-link delivery (DeepLinkQueue over the URL policy). The input is a script, one line
// each: "<ready>" and "<unloaded>" are the page's signals, an empty line ends a hand-over
// from the system, any other line is one URL of the current hand-over. Whatever the order,
// the page gets exactly the "vantiro:" URLs, in the order they came, each hand-over as one
// event, and nothing while it is not ready.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/deep_links.hpp"
#include "shell/url_policy.hpp"
#include "support/fuzz_check.hpp"

namespace {

using vantiro::fuzz::check;
using Urls = std::vector<std::string>;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view script(reinterpret_cast<const char*>(data), size);
  std::vector<Urls> emitted;
  bool page_listens = false;
  vantiro::desktop::DeepLinkQueue queue([&](const Urls& urls) {
    check(page_listens, "nothing is delivered before the page is ready");
    check(!urls.empty(), "an event holds at least one URL");
    emitted.push_back(urls);
  });

  std::vector<Urls> expected;  // each hand-over's deep links, in order
  Urls handover;
  const auto hand_over = [&] {
    Urls links;
    for (const auto& url : handover) {
      if (vantiro::desktop::is_deep_link(url))
        links.push_back(url);
    }
    if (!links.empty())
      expected.push_back(links);
    queue.deliver(handover);
    handover.clear();
  };
  while (!script.empty()) {
    const std::size_t end = script.find('\n');
    const std::string_view line = script.substr(0, end);
    script.remove_prefix(end == std::string_view::npos ? script.size() : end + 1);
    if (line == "<ready>") {
      page_listens = true;
      queue.page_ready();
      check(queue.held_count() == 0, "a ready page has everything held");
    } else if (line == "<unloaded>") {
      page_listens = false;
      queue.page_unloaded();
    } else if (line.empty()) {
      hand_over();
    } else {
      handover.emplace_back(line);
    }
    check(queue.ready() == page_listens, "the queue knows whether the page listens");
  }
  hand_over();
  page_listens = true;
  queue.page_ready();

  check(emitted == expected, "every hand-over's deep links arrive once, in order");
  for (const auto& urls : emitted) {
    for (const auto& url : urls)
      check(vantiro::desktop::url_scheme(url) == "vantiro", "only vantiro: URLs reach the page");
  }
  return 0;
}

#pragma once
// Deep-link delivery to the page. Every hand-over from the system becomes one event with
// its "vantiro:" URLs in order; hand-overs that come before the page listens (the URL
// that launched the app, or one during a reload) are held and delivered, each as its own
// event, once the page says it is ready. Main thread only.
#include <functional>
#include <string>
#include <vector>

namespace vantiro::desktop {

class DeepLinkQueue {
 public:
  using Emit = std::function<void(const std::vector<std::string>& urls)>;
  explicit DeepLinkQueue(Emit emit) : emit_(std::move(emit)) {}

  // URLs from the system; anything but "vantiro:" URLs is dropped.
  void deliver(const std::vector<std::string>& urls);
  // The page registered its first deep-link listener.
  void page_ready();
  // A new page is loading; hold URLs until it is ready again.
  void page_unloaded() { ready_ = false; }

  bool ready() const { return ready_; }
  std::size_t held_count() const { return held_.size(); }

 private:
  Emit emit_;
  bool ready_ = false;
  std::vector<std::vector<std::string>> held_;
};

}  // namespace vantiro::desktop

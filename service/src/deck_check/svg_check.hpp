#pragma once
// Reads one entry of a deck, as it is unpacked, and when it is an SVG picture refuses it if
// the picture draws anything from outside the archive (a file of this machine, a URL):
// LibreOffice fetches an <image>'s reference while drawing the slide, into its picture.
// LibreOffice knows an SVG by its first bytes, whatever the entry's name, gzip-compressed
// or not, so every entry goes through here; those that are no SVG are let through
// unread. References inside the picture ("#id") stay, as do hyperlinks (<a>, never
// fetched) and pictures carried in a data: URI, which are checked in turn when they are
// SVG themselves. One entry per object; one thread.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "vantiro/result.hpp"

namespace vantiro::service {

class SvgCheck {
 public:
  // max_bytes bounds the SVG text once unpacked: compressed, a small entry can hold a
  // huge picture.
  explicit SvgCheck(std::uint64_t max_bytes, int depth = 0);
  ~SvgCheck();
  SvgCheck(const SvgCheck&) = delete;
  SvgCheck& operator=(const SvgCheck&) = delete;

  // Feeds the next bytes of the entry; false once it is refused (finish() says why).
  bool feed(const char* data, size_t size);
  // Ends the entry: ok, or the reason it is refused (a text for the uploader).
  Status finish();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace vantiro::service

#include "http/message_page.hpp"

#include "util/html.hpp"

namespace vantiro::service {

std::string message_page(const std::string& title, const std::string& text) {
  // The texts are the service's own, escaped all the same.
  const std::string shown_title = html_escape(title);
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + shown_title +
         "</title></head><body style=\"font-family:system-ui,sans-serif;"
         "padding:10vh 2rem\"><h1>" +
         shown_title + "</h1><p>" + html_escape(text) + "</p></body></html>";
}

}  // namespace vantiro::service

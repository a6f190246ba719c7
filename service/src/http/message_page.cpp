#include "http/message_page.hpp"

#include "deck/pptx_writer.hpp"

namespace vantiro::service {

std::string message_page(const std::string& title, const std::string& text) {
  // The texts are the service's own, escaped all the same.
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + title +
         "</title></head><body style=\"font-family:system-ui,sans-serif;"
         "padding:10vh 2rem\"><h1>" +
         xml_escape(title) + "</h1><p>" + xml_escape(text) + "</p></body></html>";
}

}  // namespace vantiro::service

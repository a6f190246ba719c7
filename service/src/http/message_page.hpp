#pragma once
// The small pages the service shows in a browser during the consent flow: a title and one
// sentence. Pure; any thread.
#include <string>

namespace vantiro::service {

// The whole HTML page; `title` and `text` are plain text, escaped here.
std::string message_page(const std::string& title, const std::string& text);

}  // namespace vantiro::service

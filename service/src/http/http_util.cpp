#include "http/http_util.hpp"

#include <cctype>
#include <cstdlib>

namespace vantiro::service {

void answer_json(httplib::Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  // Replacement of invalid UTF-8 keeps a hostile file name from turning into a 500.
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                  "application/json");
}

void answer_failure(httplib::Response& res, const Failure& failure) {
  answer_json(res, failure.status, {{"error", failure.message}});
  if (failure.retry_after_s > 0)
    res.set_header("Retry-After", std::to_string(failure.retry_after_s));
}

std::optional<User> require_user(const httplib::Request& req, httplib::Response& res,
                                 Accounts& accounts) {
  std::string key = req.get_header_value("X-API-Key");
  if (key.empty()) {
    answer_failure(res, {401, "Missing API key. Please sign in."});
    return std::nullopt;
  }
  auto user = accounts.user_for_key(key);
  if (!user)
    answer_failure(res, {401, "Invalid API key. Please sign in again."});
  return user;
}

namespace {

std::string percent_decode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    auto hex = [](char c) {
      return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
    };
    if (text[i] == '+') {
      out.push_back(' ');
    } else if (text[i] == '%' && i + 2 < text.size() &&
               std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

void post_small(httplib::Server& server, const std::string& pattern, SmallBodyHandler handler,
                HeaderCheck check) {
  server.Post(pattern, [handler = std::move(handler), check = std::move(check)](
                           const httplib::Request& req, httplib::Response& res,
                           const httplib::ContentReader& reader) {
    std::optional<Failure> refused = check ? check(req) : std::nullopt;
    std::string body;
    // Without a length or chunks the library would read until the client hangs up,
    // which a client waiting for its answer never does: such a request has no body.
    if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding"))
      return refused ? answer_failure(res, *refused) : handler(req, body, res);
    const Failure too_large{413, "The request body is too large."};
    std::string length_text = req.get_header_value("Content-Length");
    if (!length_text.empty() &&
        std::strtoull(length_text.c_str(), nullptr, 10) > kMaxSmallBodyBytes) {
      // Refused from its declared length: nothing of it is kept. (The server does not
      // let a body over kMaxDrainedBytes this far: it is refused unread.)
      refused = too_large;
    }
    if (!refused && req.is_multipart_form_data())
      refused = Failure{415, "This address takes no multipart form."};
    // A refused body is still read, and dropped, up to a bound: a client that is still
    // sending would otherwise get a reset connection instead of the answer.
    size_t received = 0;
    auto take = [&](const char* data, size_t length) {
      received += length;
      if (!refused && received <= kMaxSmallBodyBytes)
        body.append(data, length);
      // Chunks carry no length to refuse them by: the limit applies as they arrive.
      return received <= kMaxDrainedBytes;
    };
    // The library reads a multipart body only through its multipart reader.
    bool complete = req.is_multipart_form_data()
                        ? reader([](const httplib::MultipartFormData&) { return true; }, take)
                        : reader(take);
    if (!refused && received > kMaxSmallBodyBytes)
      refused = too_large;
    if (refused)
      return answer_failure(res, *refused);
    if (!complete)
      return answer_failure(res, {400, "The request body could not be read."});
    handler(req, body, res);
  });
}

bool is_json_request(const httplib::Request& req) {
  std::string type = req.get_header_value("Content-Type");
  type = type.substr(0, type.find(';'));
  auto begin = type.find_first_not_of(" \t");
  auto end = type.find_last_not_of(" \t");
  if (begin == std::string::npos)
    return false;
  type = type.substr(begin, end - begin + 1);
  for (char& c : type)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return type == "application/json";
}

void post_json(httplib::Server& server, const std::string& pattern, SmallBodyHandler handler) {
  // A web page can send a form or plain text anywhere without asking first, but not JSON:
  // only JSON is taken here.
  post_small(server, pattern, std::move(handler),
             [](const httplib::Request& req) -> std::optional<Failure> {
               // A request without any body (as `curl -X POST` sends it) has nothing to
               // read as JSON; the route refuses the missing object itself.
               bool has_body =
                   req.has_header("Content-Length") || req.has_header("Transfer-Encoding");
               if (is_json_request(req) || !has_body)
                 return std::nullopt;
               return Failure{415, "Send the request as JSON (Content-Type: application/json)."};
             });
}

std::string form_field(const std::string& body, const std::string& name) {
  size_t start = 0;
  while (start <= body.size()) {
    size_t end = body.find('&', start);
    std::string pair = body.substr(start, end == std::string::npos ? end : end - start);
    size_t equals = pair.find('=');
    if (percent_decode(pair.substr(0, equals)) == name)
      return equals == std::string::npos ? "" : percent_decode(pair.substr(equals + 1));
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return "";
}

Outcome<nlohmann::json> json_object_body(const std::string& text) {
  auto body = nlohmann::json::parse(text, nullptr, false);
  if (body.is_discarded() || !body.is_object())
    return Failure{400, "The request body must be a JSON object."};
  return body;
}

std::string string_field(const nlohmann::json& body, const char* name) {
  auto it = body.find(name);
  if (it == body.end() || !it->is_string())
    return "";
  return it->get<std::string>();
}

}  // namespace vantiro::service

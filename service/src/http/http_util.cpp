#include "http/http_util.hpp"

namespace vantiro::service {

void answer_json(httplib::Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  // Replacement of invalid UTF-8 keeps a hostile file name from turning into a 500.
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                  "application/json");
}

void answer_failure(httplib::Response& res, const Failure& failure) {
  answer_json(res, failure.status, {{"error", failure.message}});
}

std::optional<User> require_user(const httplib::Request& req, httplib::Response& res,
                                 Accounts& accounts) {
  std::string key = req.get_header_value("X-API-Key");
  if (key.empty()) {
    answer_failure(res, {401, "Missing API key. Please sign in."});
    return std::nullopt;
  }
  auto user = accounts.user_for_key(key);
  if (!user) answer_failure(res, {401, "Invalid API key. Please sign in again."});
  return user;
}

Outcome<nlohmann::json> json_object_body(const httplib::Request& req) {
  auto body = nlohmann::json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object())
    return Failure{400, "The request body must be a JSON object."};
  return body;
}

std::string string_field(const nlohmann::json& body, const char* name) {
  auto it = body.find(name);
  if (it == body.end() || !it->is_string()) return "";
  return it->get<std::string>();
}

}  // namespace vantiro::service

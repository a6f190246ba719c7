#pragma once
// The one place where module results become HTTP answers. Handlers run on the server's
// worker threads; these helpers keep no state.
#include <functional>
#include <optional>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "accounts/accounts.hpp"
#include "util/failure.hpp"

namespace vantiro::service {

void answer_json(httplib::Response& res, int status, const nlohmann::json& body);
// Every failure answers JSON {"error": text}: the interface reads the body first.
void answer_failure(httplib::Response& res, const Failure& failure);

// The account behind the request's "X-API-Key", or a 401 answer already written.
std::optional<User> require_user(const httplib::Request& req, httplib::Response& res,
                                 Accounts& accounts);

// Registers a POST route for small bodies (JSON, forms). The body is read here with a cap:
// an oversized one is read to its end and dropped, so that the client still gets to read
// the 413 answer instead of a reset connection.
using SmallBodyHandler =
    std::function<void(const httplib::Request&, const std::string& body, httplib::Response&)>;
void post_small(httplib::Server& server, const std::string& pattern, SmallBodyHandler handler);

// A JSON object body, or a failure (400) for anything else.
Outcome<nlohmann::json> json_object_body(const std::string& body);

// The value of `name` in an application/x-www-form-urlencoded body; empty when missing.
std::string form_field(const std::string& body, const std::string& name);
// A string member of a JSON object; empty when missing or not a string.
std::string string_field(const nlohmann::json& body, const char* name);

constexpr char kPptxType[] =
    "application/vnd.openxmlformats-officedocument.presentationml.presentation";

}  // namespace vantiro::service

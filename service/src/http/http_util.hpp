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

// Bodies of the routes that are not uploads: JSON and forms of a few kilobytes.
constexpr size_t kMaxSmallBodyBytes = 1 << 20;
// A refused body up to this size is still read (and dropped) so that the client gets to
// read the answer; a larger one is not read at all.
constexpr size_t kMaxDrainedBytes = 16 << 20;

// Registers a POST route for small bodies (JSON, forms). A body over the small limit is
// refused (413) from its declared length, before any of it is read; nothing over the
// limit is ever kept in memory. `check`, when given, may refuse the request from its
// headers alone (its body is then only read and dropped).
using SmallBodyHandler =
    std::function<void(const httplib::Request&, const std::string& body, httplib::Response&)>;
using HeaderCheck = std::function<std::optional<Failure>(const httplib::Request&)>;
void post_small(httplib::Server& server, const std::string& pattern, SmallBodyHandler handler,
                HeaderCheck check = {});
// The same for a JSON body: any other content type is refused (415).
void post_json(httplib::Server& server, const std::string& pattern, SmallBodyHandler handler);
bool is_json_request(const httplib::Request& req);

// A JSON object body, or a failure (400) for anything else.
Outcome<nlohmann::json> json_object_body(const std::string& body);

// The value of `name` in an application/x-www-form-urlencoded body; empty when missing.
std::string form_field(const std::string& body, const std::string& name);
// A string member of a JSON object; empty when missing or not a string.
std::string string_field(const nlohmann::json& body, const char* name);

constexpr char kPptxType[] =
    "application/vnd.openxmlformats-officedocument.presentationml.presentation";

}  // namespace vantiro::service

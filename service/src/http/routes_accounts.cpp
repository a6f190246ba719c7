// POST /register, POST /login, GET /verify, GET /credits.
#include "http/http_util.hpp"
#include "http/routes.hpp"

namespace vantiro::service {

// Turns the four account requests into calls on parts.accounts and their outcomes into JSON
// answers. A refusal goes out through answer_failure and ends the handler at once, so the lines
// after each check can rely on the value being there. An account moves from register to verify to
// login: the API key is first handed out by verify, and login repeats it only for a verified
// account. The handlers keep a reference to parts, which must therefore outlive the server.
void add_account_routes(httplib::Server& server, ServiceParts& parts) {
  post_json(
      server, "/register",
      [&parts](const httplib::Request&, const std::string& text, httplib::Response& res) {
        auto body = json_object_body(text);
        if (!body)
          return answer_failure(res, body.failure());
        std::string email = string_field(*body, "email");
        std::string password = string_field(*body, "password");
        // An empty email or password is refused here, before register_user is called; the client
        // field is passed on unchecked.
        if (email.empty() || password.empty())
          return answer_failure(res, {400, "Email and password are required."});
        auto user = parts.accounts->register_user(email, password, string_field(*body, "client"));
        if (!user)
          return answer_failure(res, user.failure());
        answer_json(
            res, 200,
            {{"ok", true}, {"message", "We sent a verification link to " + user->email + "."}});
      });

  post_json(server, "/login",
            [&parts](const httplib::Request&, const std::string& text, httplib::Response& res) {
              auto body = json_object_body(text);
              if (!body)
                return answer_failure(res, body.failure());
              auto reply = parts.accounts->login(string_field(*body, "email"),
                                                 string_field(*body, "password"));
              // A refused login ends here. An account that is merely unverified is no failure: it
              // arrives as a reply whose verified flag is false.
              if (!reply)
                return answer_failure(res, reply.failure());
              if (!reply->verified) {
                // Success without a key: the interface then asks the user to verify first.
                return answer_json(res, 200,
                                   {{"verified", false},
                                    {"message",
                                     "Please verify your e-mail address first: open the "
                                     "link we sent you."}});
              }
              answer_json(res, 200, {{"verified", true}, {"api_key", reply->api_key}});
            });

  // The token in the query is the only proof asked for, so no API key is needed; the answer
  // carries the key, which saves a login afterwards.
  server.Get("/verify", [&parts](const httplib::Request& req, httplib::Response& res) {
    auto key = parts.accounts->verify(req.get_param_value("token"));
    if (!key)
      return answer_failure(res, key.failure());
    answer_json(res, 200, {{"api_key", *key}});
  });

  server.Get("/credits", [&parts](const httplib::Request& req, httplib::Response& res) {
    // The handler returns without writing anything when there is no user, so it relies on
    // require_user having filled in res.
    auto user = require_user(req, res, *parts.accounts);
    if (!user)
      return;
    // Decks made on this computer cost nothing; there is no balance to count down.
    answer_json(res, 200,
                {{"user_id", user->id},
                 {"email", user->email},
                 {"plan", "local"},
                 {"credits", nullptr},
                 {"unlimited", true}});
  });
}

}  // namespace vantiro::service

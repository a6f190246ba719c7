// The simulated Teams and Webex integrations and the cloud jobs.
#include <fcntl.h>
#include <unistd.h>

#include "http/http_util.hpp"
#include "http/message_page.hpp"
#include "http/routes.hpp"
#include "util/files.hpp"
#include "util/log.hpp"
#include "util/text.hpp"
#include "util/whole_number.hpp"
#include "vantiro/unique_fd.hpp"

namespace vantiro::service {
namespace {

// Connects accounts to a provider, lists the provider's recordings, and queues jobs that make
// decks from them. A client asks authorize-init for a link, the browser goes through the GET and
// POST of authorize with the state from that link, and from then on status reports the connection
// that recordings and process-link insist on. A queued job is left to the runner; the client
// follows it in the job list and fetches the deck by its id. The pattern's group is the first in
// each path built on it, so req.matches[1] is "teams" or "webex", and other names match no route.
constexpr char kProvider[] = "/integrations/(teams|webex)";

// One entry of the job list. has_pptx comes from the status alone, without looking for the deck,
// so listing many jobs reads no decks; the download route goes by the same status. An empty error
// becomes null, so a client can tell "no error" without comparing text.
nlohmann::json job_json(const JobRecord& job) {
  // A ready job has its deck: in the store, or as a file when it was made before decks were
  // kept there.
  bool has_pptx = job.status == "ready";
  return {{"job_id", job.job_id},
          {"topic", job.topic},
          {"source", job.source},
          {"status", job.status},
          {"created_at", utc_timestamp(job.created_at)},
          {"has_pptx", has_pptx},
          {"error", job.error.empty() ? nlohmann::json(nullptr) : nlohmann::json(job.error)}};
}

// The authorize routes answer a person in a browser, so their refusals are pages and not JSON; the
// status still carries the failure's code.
void answer_page(httplib::Response& res, int status, const std::string& title,
                 const std::string& text) {
  res.status = status;
  res.set_content(message_page(title, text), "text/html; charset=utf-8");
}

// The handlers outlive these functions; a reference captured by reference names the
// object it is bound to (owned by the service), not the local reference.

// Connecting an account to a provider: the link to the consent page, the page and its
// answer, the connection's status, and disconnecting.
void add_connection_routes(httplib::Server& server, Accounts& accounts, Providers& providers) {
  post_small(server, std::string(kProvider) + "/authorize-init",
             [&](const httplib::Request& req, const std::string&, httplib::Response& res) {
               auto user = require_user(req, res, accounts);
               if (!user)
                 return;
               // The account is known here by its key; the steps in the browser have only the
               // state to go by, so the link has to be asked for by a signed-in client.
               auto url = providers.authorize_init(*user, req.matches[1]);
               if (!url)
                 return answer_failure(res, url.failure());
               answer_json(res, 200, {{"authorize_url", *url}});
             });

  // The consent page opens in the browser, which has no API key: the single-use state in
  // the link is what identifies the account.
  server.Get(std::string(kProvider) + "/authorize", [&](const httplib::Request& req,
                                                        httplib::Response& res) {
    // The provider in the path is passed along with the state, and a refusal is shown as a page
    // with its own status.
    auto page = providers.consent_page(req.matches[1], req.get_param_value("state"));
    if (!page)
      return answer_page(res, page.failure().status, "Connection failed", page.failure().message);
    res.status = 200;
    // No form-action rule: browsers apply it to the redirect that follows the form, and
    // that redirect goes to the vantiro: deep link.
    res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
    // Keeps the consent page out of frames on other sites, so that the user sees what the button
    // belongs to when pressing it.
    res.set_header("X-Frame-Options", "DENY");
    res.set_content(*page, "text/html; charset=utf-8");
  });

  post_small(server, std::string(kProvider) + "/authorize",
             [&](const httplib::Request& req, const std::string& text, httplib::Response& res) {
               std::string provider = req.matches[1];
               std::string state = form_field(text, "state");
               // The comparison is exact and everything else counts as a refusal: a missing
               // decision or "Allow" with a capital ends in deny, never in a connection.
               if (form_field(text, "decision") != "allow") {
                 providers.deny(state);
                 return answer_page(res, 200, "Not connected",
                                    "You did not allow the connection. You can close this page.");
               }
               // Nothing is logged or redirected until allow has succeeded; a state it does not
               // accept ends in the failure page.
               auto link = providers.allow(provider, state);
               if (!link)
                 return answer_page(res, link.failure().status, "Connection failed",
                                    link.failure().message);
               log_line("integration connected: " + provider);
               // 303 makes the browser follow the link with a GET instead of posting the form
               // again. The body repeats the link for a browser that does not open the app by
               // itself.
               res.status = 303;
               res.set_header("Location", *link);
               res.set_content("<!doctype html><p>Connected. <a href=\"" + *link +
                                   "\">Return to Vantiro</a>.</p>",
                               "text/html; charset=utf-8");
             });

  server.Get(std::string(kProvider) + "/status", [&](const httplib::Request& req,
                                                     httplib::Response& res) {
    auto user = require_user(req, res, accounts);
    if (!user)
      return;
    // Two different answers: a failure means the status could not be told, while an account
    // without a connection is a success with connected false and email null.
    auto status = providers.status(*user, req.matches[1]);
    if (!status)
      return answer_failure(res, status.failure());
    answer_json(
        res, 200,
        {{"connected", status->connected},
         {"email", status->connected ? nlohmann::json(status->email) : nlohmann::json(nullptr)}});
  });

  post_small(server, std::string(kProvider) + "/disconnect",
             [&](const httplib::Request& req, const std::string&, httplib::Response& res) {
               auto user = require_user(req, res, accounts);
               if (!user)
                 return;
               auto done = providers.disconnect(*user, req.matches[1]);
               if (!done)
                 return answer_failure(res, done.failure());
               answer_json(res, 200, {{"ok", true}});
             });
}

// The recordings a connected provider lists, and each recording's file.
void add_recording_routes(httplib::Server& server, Accounts& accounts, Providers& providers) {
  server.Get(std::string(kProvider) + "/recordings", [&](const httplib::Request& req,
                                                         httplib::Response& res) {
    auto user = require_user(req, res, accounts);
    if (!user)
      return;
    std::string provider = req.matches[1];
    // recordings() is asked by provider only and knows nothing of the user, so this check is what
    // ties the list to a connected account. It has to stay ahead of the loop.
    auto status = providers.status(*user, provider);
    if (!status)
      return answer_failure(res, status.failure());
    if (!status->connected)
      return answer_failure(
          res, {401, Providers::display_name(provider) + " is not connected. Please connect it."});
    // Made an array explicitly: a default json value is null, and a provider without recordings
    // would then answer null instead of [].
    nlohmann::json list = nlohmann::json::array();
    for (const auto& recording : providers.recordings(provider)) {
      list.push_back({{"id", recording.id},
                      {"name", recording.name},
                      {"web_url", recording.web_url},
                      {"size_bytes", recording.size_bytes},
                      {"created_at", recording.created_at}});
    }
    answer_json(res, 200, {{"recordings", list}});
  });

  // A listed recording's web_url: the video itself, for the account that sees the list.
  server.Get(std::string(kProvider) + "/recordings/([0-9a-f]{32})", [&](const httplib::Request& req,
                                                                        httplib::Response& res) {
    auto user = require_user(req, res, accounts);
    if (!user)
      return;
    // The provider pattern holds group 1, so the id in this path is group 2; another group added
    // to kProvider would shift it.
    std::string provider = req.matches[1], id = req.matches[2];
    auto status = providers.status(*user, provider);
    if (!status || !status->connected)
      return answer_failure(
          res, {401, Providers::display_name(provider) + " is not connected. Please connect it."});
    // The id is only compared with the listed ones and never made into a path, so a request can
    // open no file that the provider does not list.
    for (const auto& recording : providers.recordings(provider)) {
      if (recording.id != id)
        continue;
      // Opened before the status is set. If the file cannot be opened, the break leads to the 404
      // below, the same answer as for an unknown id. The descriptor is shared because the provider
      // outlives this handler and must be copyable.
      auto fd = std::make_shared<UniqueFd>(::open(recording.path.c_str(), O_RDONLY | O_CLOEXEC));
      if (!fd->valid())
        break;
      res.status = 200;
      // The announced size is the one from the listing, not from the opened file. Each call sends
      // at most 64 KiB from the given offset: 100,000 bytes go as 65,536 and then 34,464.
      res.set_content_provider(recording.size_bytes, "video/mp4",
                               [fd](size_t offset, size_t length, httplib::DataSink& sink) {
                                 char chunk[64 * 1024];
                                 ssize_t n =
                                     ::pread(fd->get(), chunk, std::min(length, sizeof chunk),
                                             static_cast<off_t>(offset));
                                 // A file shorter than listed reads as zero bytes here; false ends
                                 // the answer early instead of calling again for bytes that will
                                 // not come.
                                 if (n <= 0)
                                   return false;
                                 return sink.write(chunk, static_cast<size_t>(n));
                               });
      // Leaves before the 404, which is meant for a loop that found nothing to send.
      return;
    }
    answer_failure(res, {404, "No such recording."});
  });
}

// Cloud jobs: a recording's link queued for generation, the account's jobs, a ready deck.
void add_job_routes(httplib::Server& server, ServiceParts& parts, Accounts& accounts,
                    Providers& providers) {
  post_json(server, std::string(kProvider) + "/process-link",
            [&](const httplib::Request& req, const std::string& text, httplib::Response& res) {
              auto user = require_user(req, res, accounts);
              if (!user)
                return;
              std::string provider = req.matches[1];
              auto body = json_object_body(text);
              if (!body)
                return answer_failure(res, body.failure());
              // Checked before the link is resolved, so an account without a connection learns
              // nothing about whether a recording exists.
              auto status = providers.status(*user, provider);
              if (!status)
                return answer_failure(res, status.failure());
              if (!status->connected)
                return answer_failure(res, {403, "Connect " + Providers::display_name(provider) +
                                                     " first to generate slides."});
              const std::string link(trim(string_field(*body, "link")));
              // Both the link and the item id are handed over, and the provider decides which
              // recording they mean; the job is then made from the topic, path and url it returns,
              // not from the client's text.
              auto source = providers.resolve(provider, link, string_field(*body, "item_id"));
              if (!source)
                return answer_failure(res, source.failure());
              auto job = parts.jobs->create(user->id, source->topic, provider,
                                            source->path.string(), source->url);
              if (!job)
                return answer_failure(res, internal_failure("queue the job", job.error()));
              // Only after create has stored the job: a runner woken earlier could look, find
              // nothing and go back to waiting.
              parts.runner->wake();
              log_line("job " + job->job_id + ": queued by user " + user->id);
              // Answers while the deck is still to be made; the job_id is what the client looks
              // for in the job list and puts in the download path.
              answer_json(res, 200, {{"job_id", job->job_id}, {"status", job->status}});
            });

  server.Get("/integrations/jobs", [&](const httplib::Request& req, httplib::Response& res) {
    auto user = require_user(req, res, accounts);
    if (!user)
      return;
    // Without the parameter 50 jobs are listed. 0 and text that is no whole number get the 400,
    // while 500 is quietly cut to 200. The minimum is taken in 64 bits before the cast, so a huge
    // number becomes 200 too and cannot wrap.
    int limit = 50;
    if (req.has_param("limit")) {
      auto asked = parse_whole_number(req.get_param_value("limit"));
      if (!asked || *asked < 1)
        return answer_failure(res, {400, "limit must be a positive whole number."});
      limit = static_cast<int>(std::min<std::int64_t>(*asked, 200));
    }
    // Listed by the user's id, so the answer holds this account's jobs only.
    auto jobs = parts.jobs->list(user->id, limit);
    if (!jobs)
      return answer_failure(res, internal_failure("list the jobs", jobs.error()));
    nlohmann::json list = nlohmann::json::array();
    for (const auto& job : *jobs)
      list.push_back(job_json(job));
    answer_json(res, 200, {{"jobs", list}});
  });

  server.Get("/integrations/jobs/([0-9a-f-]{36})/download",
             [&](const httplib::Request& req, httplib::Response& res) {
               auto user = require_user(req, res, accounts);
               if (!user)
                 return;
               // The result has two layers: the outer one fails when the lookup itself fails, the
               // inner one is empty when this user has no such job. Because the search includes
               // the user's id, another account's job gets the same 404 as one that does not
               // exist.
               auto job = parts.jobs->find(user->id, req.matches[1]);
               if (!job)
                 return answer_failure(res, internal_failure("find the job", job.error()));
               if (!*job)
                 return answer_failure(res, {404, "No such job."});
               // Refers into job, which must stay in place until the deck has been read.
               const JobRecord& record = **job;
               // Every status but "ready" gets the 409, a failed job's included; the reason for a
               // failure is in the job list's error.
               if (record.status != "ready")
                 return answer_failure(res, {409, "The deck is not ready yet."});
               auto bytes = parts.jobs->deck(record);
               if (!bytes)
                 return answer_failure(res, internal_failure("read the deck", bytes.error()));
               // The download headers are set only once the bytes are in hand, so a failed read is
               // not sent as an attachment.
               res.status = 200;
               res.set_header("Content-Disposition", "attachment; filename=\"slides.pptx\"");
               res.set_content(std::move(*bytes), kPptxType);
             });
}

}  // namespace

// Accounts and providers are dereferenced here, once, so both must exist before the routes are
// added, and must not be replaced while the server runs: the handlers hold on to these very
// objects. The jobs and the runner are looked up through parts at each request instead.
void add_integration_routes(httplib::Server& server, ServiceParts& parts) {
  Accounts& accounts = *parts.accounts;
  Providers& providers = *parts.providers;
  add_connection_routes(server, accounts, providers);
  add_recording_routes(server, accounts, providers);
  add_job_routes(server, parts, accounts, providers);
}

}  // namespace vantiro::service

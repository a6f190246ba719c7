#include "http/server.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>

#include "accounts/outbox.hpp"
#include "accounts/smtp_mailer.hpp"
#include "http/buffered_server.hpp"
#include "http/context.hpp"
#include "http/http_util.hpp"
#include "http/routes.hpp"
#include "store/data_folder.hpp"
#include "store/open_store.hpp"
#include "util/crypto.hpp"
#include "util/log.hpp"

namespace vantiro::service {

namespace fs = std::filesystem;

namespace {

// The desktop interface runs in a web view whose pages come from this origin.
constexpr char kAppOrigin[] = "vantiro-app://main";

// Connections served at once, besides those whose sign-in waits for the hashing pool.
// Each open connection holds a thread (kept alive, also while idle between requests);
// threads that wait cost little, and a burst of clients should find one each.
constexpr std::size_t kConnectionThreads = 48;
// Requests one connection may carry; a connection also closes when others wait for a
// thread, so this only bounds how long one client keeps its thread.
constexpr std::size_t kRequestsPerConnection = 100;

thread_local std::chrono::steady_clock::time_point t_request_start;

void add_cors(const httplib::Request& req, httplib::Response& res) {
  if (req.get_header_value("Origin") == kAppOrigin) {
    res.set_header("Access-Control-Allow-Origin", kAppOrigin);
    res.set_header("Vary", "Origin");
  }
}

// The routes whose bodies are recordings and decks, streamed to disk with their own caps.
bool is_upload_route(const httplib::Request& req) {
  return req.method == "POST" &&
         (req.path == "/ai/video-to-pptx" || req.path == "/ai/pptx-to-images");
}

// A request refused before its route sees it (and before any of its body is read), or
// nothing. `own_origin` is this service's own (its consent page posts from there).
std::optional<Failure> refusal(const httplib::Request& req, const std::string& own_origin) {
  // Browsers name the page a request comes from. Only the app's pages and the service's
  // own may call it: any other web page could otherwise create accounts or lock one out
  // with bad sign-ins. Programs (curl, the desktop's own code) send no Origin.
  if (req.has_header("Origin")) {
    std::string origin = req.get_header_value("Origin");
    if (origin != kAppOrigin && origin != own_origin)
      return Failure{403, "This service answers the Vantiro app only."};
  }
  // Every route is a GET or a POST; a body sent with another method would be read whole
  // by the library before any route could refuse it.
  if (req.method != "GET" && req.method != "HEAD" && req.method != "POST" &&
      req.method != "OPTIONS")
    return Failure{405, "This method is not used here."};
  if (!is_upload_route(req) && req.has_header("Content-Length")) {
    unsigned long long declared =
        std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10);
    // Above what a refused body is still read for: answered from the headers alone.
    if (declared > kMaxDrainedBytes)
      return Failure{413, "The request body is too large."};
  }
  return std::nullopt;
}

// The outbox folder, or the SMTP server with the credentials from their file.
Result<std::unique_ptr<Mailer>> make_mailer(const ServiceConfig& config) {
  if (config.smtp_url.empty())
    return std::unique_ptr<Mailer>(std::make_unique<Outbox>(config.data_folder / "outbox"));
  if (auto st = check_smtp_url(config.smtp_url); !st)
    return make_error(st.error());
  SmtpSettings settings;
  if (!config.smtp_credentials.empty()) {
    auto read = read_smtp_credentials(config.smtp_credentials);
    if (!read)
      return make_error(read.error());
    settings = std::move(*read);
  }
  settings.url = config.smtp_url;
  log_line("mail: over SMTP to " + settings.url);
  return std::unique_ptr<Mailer>(std::make_unique<SmtpMailer>(std::move(settings)));
}

// Bounds on what a connection may send and how long it may take.
void set_limits(BufferedServer& server, const ServiceConfig& config, std::size_t hashing_capacity) {
  const std::uintmax_t largest_upload = std::max(config.max_recording_bytes, config.max_deck_bytes);
  // The library's own limit only matters to the upload routes: every other POST goes
  // through a route that reads its body with the small limit (post_small, and the
  // catch-all below), and other methods with a body are refused before reading.
  server.set_payload_max_length(static_cast<size_t>(largest_upload + (1 << 20)));
  // Connections stay open between requests; one whose request body was not read to its
  // end (a refused body is not read, or only up to a bound) is closed after the answer
  // (see BufferedServer), so that what is left of the body is never read as a request.
  server.set_keep_alive_max_count(kRequestsPerConnection);
  server.set_read_timeout(config.read_timeout);
  server.set_write_timeout(std::chrono::seconds(60));
  // Sign-ins waiting for the hashing pool hold their threads: as many more as the pool
  // can hold, so that they never take the threads of other routes.
  server.set_connection_threads(kConnectionThreads + hashing_capacity);
}

// Listens on 127.0.0.1 at `port`, or at any free port when it is 0; the port bound.
Result<int> listen_on_loopback(BufferedServer& server, int port) {
  int bound_port = port;
  if (port == 0) {
    bound_port = server.bind_to_any_port("127.0.0.1");
    if (bound_port <= 0)
      return make_error("cannot listen on 127.0.0.1");
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    return make_error("cannot listen on 127.0.0.1:" + std::to_string(port) +
                      " (is another service running?)");
  }
  if (!server.widen_listen_backlog())
    return make_error("cannot listen on 127.0.0.1:" + std::to_string(bound_port));
  return bound_port;
}

// What every request meets before its route: the timing of its log line, CORS, the
// refusals from its headers alone, and the preflight of the app's cross-origin requests.
void add_gatekeepers(BufferedServer& server, const std::string& base_url) {
  server.set_pre_routing_handler([base_url](const httplib::Request& req, httplib::Response& res) {
    t_request_start = std::chrono::steady_clock::now();
    add_cors(req, res);
    if (auto refused = refusal(req, base_url)) {
      if (refused->status == 403)
        log_line(LogPriority::kWarning, "refused a request from the web page at " +
                                            req.get_header_value("Origin").substr(0, 200));
      answer_failure(res, *refused);
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // A client that asks before sending its body (curl does for large ones) is refused
  // before it sends it.
  server.set_expect_100_continue_handler(
      [base_url](const httplib::Request& req, httplib::Response& res) {
        t_request_start = std::chrono::steady_clock::now();
        add_cors(req, res);
        if (auto refused = refusal(req, base_url)) {
          answer_failure(res, *refused);
          return refused->status;
        }
        if (!is_upload_route(req) && std::strtoull(req.get_header_value("Content-Length").c_str(),
                                                   nullptr, 10) > kMaxSmallBodyBytes) {
          answer_failure(res, {413, "The request body is too large."});
          return 413;
        }
        return 100;
      });

  // Preflight for the desktop interface's cross-origin requests.
  server.Options(".*", [](const httplib::Request& req, httplib::Response& res) {
    res.status = 204;
    if (req.get_header_value("Origin") == kAppOrigin) {
      res.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
      res.set_header("Access-Control-Allow-Headers", "X-API-Key, Content-Type");
      res.set_header("Access-Control-Max-Age", "600");
    }
  });
}

// What every request meets after the routes: the catch-all for other POSTs, JSON for
// errors raised inside the library, and the request's log line.
void add_fallbacks(BufferedServer& server) {
  // Last: any other POST (an unknown path, a known one with a trailing slash) gets its
  // body read with the small limit like every route but the uploads.
  post_small(
      server, ".*", [](const httplib::Request&, const std::string&, httplib::Response&) {},
      [](const httplib::Request&) -> std::optional<Failure> {
        return Failure{404, "No such endpoint."};
      });

  // Unknown paths and errors raised inside the library answer JSON like everything else.
  server.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
    if (!res.body.empty())
      return;
    add_cors(req, res);
    std::string text = res.status == 404   ? "No such endpoint."
                       : res.status == 413 ? "The request is too large."
                       : res.status == 400 ? "The request could not be read."
                                           : "The request failed.";
    answer_json(res, res.status, {{"error", text}});
  });
  server.set_exception_handler(
      [](const httplib::Request& req, httplib::Response& res, std::exception_ptr error) {
        std::string detail = "unknown";
        try {
          std::rethrow_exception(error);
        } catch (const std::exception& e) {
          detail = e.what();
        } catch (...) {
        }
        log_line(LogPriority::kError,
                 "internal error on " + req.method + " " + req.path + ": " + detail);
        add_cors(req, res);
        answer_json(res, 500, {{"error", "The service failed on this request. Please try again."}});
      });
  // One line per request. The path only: query strings may carry a token. Written just
  // before the answer goes out (not after, as a logger would), so whoever has the answer
  // also finds its line in the log.
  server.set_post_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - t_request_start);
    log_line(req.method + " " + req.path + " " + std::to_string(res.status) + " " +
             std::to_string(elapsed.count()) + " ms");
  });
}

}  // namespace

struct Service::Parts::Http {
  BufferedServer server;
};

Service::Service(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

Service::~Service() {
  stop();
  // The job runner goes first: it uses the store and the mail.
  parts_->runner.reset();
}

Result<std::unique_ptr<Service>> Service::create(ServiceConfig config) {
  if (auto st = crypto_init(); !st)
    return make_error(st.error());
  // A client that hangs up mid-answer must not end the service.
  std::signal(SIGPIPE, SIG_IGN);
  if (auto st =
          prepare_data_folder(config.data_folder, config.database.empty() ? StoreEngine::kSqlite
                                                                          : StoreEngine::kPostgres);
      !st)
    return make_error(st.error());

  auto parts = std::make_unique<Parts>();
  parts->config = config;
  auto db = open_store(config.data_folder, config.database);
  if (!db)
    return make_error(db.error());
  parts->db = std::move(*db);
  log_line("store: " + parts->db->describe());
  auto mail = make_mailer(config);
  if (!mail)
    return make_error(mail.error());
  parts->mail = std::move(*mail);
  parts->hashing =
      config.hashing_pool ? config.hashing_pool : std::make_shared<HashingPool>(config.hashing);
  parts->accounts = std::make_unique<Accounts>(*parts->db, *parts->mail, *parts->hashing,
                                               AccountsConfig{config.print_links_to_console});
  parts->renderer = std::make_unique<RenderPool>(
      RenderConfig{config.render_worker, config.data_folder / "render", config.render_workers});
  parts->jobs = std::make_unique<JobStore>(*parts->db);
  parts->generation_slots = std::make_unique<GenerationSlots>(config.generation_slots);
  parts->http = std::make_unique<Parts::Http>();
  return std::unique_ptr<Service>(new Service(std::move(parts)));
}

Status Service::bind() {
  Parts& parts = *parts_;
  BufferedServer& server = parts.http->server;
  set_limits(server, parts.config, parts.hashing->capacity());
  // Bound first: the provider pages need the real port in their links.
  auto port = listen_on_loopback(server, parts.config.port);
  if (!port)
    return make_error(port.error());
  parts.bound_port = *port;
  std::string base_url = "http://127.0.0.1:" + std::to_string(parts.bound_port);
  parts.providers = std::make_unique<Providers>(*parts.db, parts.config.data_folder, base_url);

  add_gatekeepers(server, base_url);
  add_account_routes(server, parts);
  add_deck_routes(server, parts);
  add_integration_routes(server, parts);
  add_health_routes(server, parts);
  add_fallbacks(server);
  return {};
}

void Service::start_jobs() {
  Parts& parts = *parts_;
  parts.runner = std::make_unique<JobRunner>(
      *parts.jobs, *parts.db, *parts.mail, *parts.generation_slots, parts.config.data_folder,
      parts.config.max_recording_bytes,
      DeckEngines{
          parts.config.ocr_worker, {}, parts.config.speech_worker, parts.config.transcriber_url},
      parts.config.job_queue);
  parts.runner->start();
}

int Service::port() const {
  return parts_->bound_port;
}

Status Service::run() {
  if (!parts_->http->server.listen_after_bind())
    return make_error("the server stopped");
  return {};
}

void Service::stop() {
  if (!parts_)
    return;
  parts_->stopping.request_stop();
  if (parts_->runner)
    parts_->runner->request_stop();
  if (parts_->http)
    parts_->http->server.stop();
}

void Service::wait_until_ready() const {
  while (!parts_->http->server.is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace vantiro::service

// GET /healthz: whether this instance can serve, for a load balancer in front of several.
// No key: the balancer has none, and the answer tells nothing about any account.
#include "http/http_util.hpp"
#include "http/routes.hpp"
#include "util/log.hpp"

namespace vantiro::service {

void add_health_routes(httplib::Server& server, ServiceParts& parts) {
  server.Get("/healthz", [&parts](const httplib::Request&, httplib::Response& res) {
    Status answered;
    {
      auto lock = parts.db->lock();
      answered = parts.db->ping();
    }
    if (!answered) {
      log_line(LogPriority::kError, "health: the store does not answer: " + answered.error());
      return answer_json(res, 503, {{"error", "The service cannot reach its database."}});
    }
    answer_json(res, 200, {{"status", "ok"}});
  });
}

}  // namespace vantiro::service

// GET /healthz, for the load balancer in front of a team's instances: 200 while the
// database answers, 503 while it does not, and 200 again once it is back; no key needed.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "test_postgres.hpp"
#include "test_service.hpp"

namespace vantiro::service::testing {
namespace {

using nlohmann::json;

int health_status(const TestService& service) {
  auto res = service.client()->Get("/healthz");
  return res ? res->status : -1;
}

TEST(HealthTest, TheDefaultStoreAnswersWithoutAKey) {
  TestService service;
  auto res = service.client()->Get("/healthz");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(json::parse(res->body).at("status"), "ok");
}

TEST(HealthTest, ADatabaseThatStopsAnsweringIsReportedUntilItIsBack) {
  VANTIRO_NEED_POSTGRES();
  TestPostgres postgres;
  TestService service({}, 64ull << 20,
                      [&](ServiceConfig& config) { config.database = postgres.url(); });
  EXPECT_EQ(health_status(service), 200);

  // The database refuses new connections and drops the service's.
  postgres.cluster_admin("ALTER DATABASE " + postgres.name() + " ALLOW_CONNECTIONS false");
  postgres.cluster_admin(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + postgres.name() +
      "'");
  auto res = service.client()->Get("/healthz");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 503);
  EXPECT_EQ(json::parse(res->body).at("error"), "The service cannot reach its database.");

  postgres.cluster_admin("ALTER DATABASE " + postgres.name() + " ALLOW_CONNECTIONS true");
  EXPECT_EQ(health_status(service), 200);
}

}  // namespace
}  // namespace vantiro::service::testing

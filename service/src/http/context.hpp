#pragma once
// What the route files share: the modules behind the HTTP surface. Owned by Service.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <semaphore>
#include <string>

#include "accounts/accounts.hpp"
#include "accounts/outbox.hpp"
#include "http/server.hpp"
#include "jobs/job_runner.hpp"
#include "jobs/job_store.hpp"
#include "jobs/providers.hpp"
#include "render/render_pool.hpp"
#include "store/database.hpp"

namespace vantiro::service {

struct Service::Parts {
  ServiceConfig config;
  std::unique_ptr<Database> db;
  std::unique_ptr<Outbox> outbox;
  std::unique_ptr<Accounts> accounts;
  std::unique_ptr<RenderPool> renderer;
  std::unique_ptr<JobStore> jobs;
  std::unique_ptr<Providers> providers;
  std::unique_ptr<JobRunner> runner;
  // Deck generation takes a core for seconds to minutes; two at a time leave the machine
  // responsive.
  std::counting_semaphore<2> generation_slots{2};
  std::filesystem::path upload_folder() const { return config.data_folder / "tmp"; }
  struct Http;
  std::unique_ptr<Http> http;
  int bound_port = 0;
};

using ServiceParts = Service::Parts;

}  // namespace vantiro::service

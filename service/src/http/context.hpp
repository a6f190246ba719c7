#pragma once
// What the route files share: the modules behind the HTTP surface. Owned by Service.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>

#include "accounts/accounts.hpp"
#include "accounts/mailer.hpp"
#include "http/server.hpp"
#include "jobs/job_runner.hpp"
#include "jobs/job_store.hpp"
#include "jobs/providers.hpp"
#include "render/render_pool.hpp"
#include "store/database.hpp"
#include "util/generation_slots.hpp"

namespace vantiro::service {

struct Service::Parts {
  ServiceConfig config;
  std::unique_ptr<Database> db;
  // The outbox folder, or the SMTP server of --smtp.
  std::unique_ptr<Mailer> mail;
  // Before the accounts, which use it; shared when a test brings its own.
  std::shared_ptr<HashingPool> hashing;
  std::unique_ptr<Accounts> accounts;
  std::unique_ptr<RenderPool> renderer;
  std::unique_ptr<JobStore> jobs;
  std::unique_ptr<Providers> providers;
  std::unique_ptr<JobRunner> runner;
  // Shared by the uploads and the cloud jobs.
  std::unique_ptr<GenerationSlots> generation_slots;
  // Requested when the service stops: generations in progress give up.
  std::stop_source stopping;
  std::filesystem::path upload_folder() const { return config.data_folder / "tmp"; }
  struct Http;
  std::unique_ptr<Http> http;
  int bound_port = 0;
};

using ServiceParts = Service::Parts;

}  // namespace vantiro::service

// Cloud jobs as a queue that several instances share: claims under a lease, a lease that
// runs out (its instance died) claimed again as an attempt, a job given back at a stop,
// and the two-attempt limit; then three instances on one PostgreSQL database, and one of
// them killed in the middle of a job.
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "jobs/job_store.hpp"
#include "store/postgres_database.hpp"
#include "store/sqlite_database.hpp"
#include "test_media.hpp"
#include "test_postgres.hpp"
#include "test_service.hpp"
#include "util/worker_process.hpp"

namespace vantiro::service::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// --- The queue in the store, on both engines ----------------------------------------------

class JobQueueStoreTest : public ::testing::TestWithParam<StoreEngine> {
 protected:
  void SetUp() override {
    if (GetParam() == StoreEngine::kPostgres) {
      VANTIRO_NEED_POSTGRES();
      postgres_ = std::make_unique<TestPostgres>();
    } else {
      folder_ = make_temp_folder("vantiro-queue-");
    }
    // Two instances: two connections to the same store.
    for (auto* db : {&first_db_, &second_db_}) {
      auto opened = GetParam() == StoreEngine::kSqlite
                        ? open_sqlite_store(folder_ / "store.sqlite3")
                        : open_postgres_store(postgres_->url());
      ASSERT_TRUE(opened) << opened.error();
      *db = std::move(*opened);
    }
    first_ = std::make_unique<JobStore>(*first_db_);
    second_ = std::make_unique<JobStore>(*second_db_);
    auto lock = first_db_->lock();
    ASSERT_TRUE(first_db_->exec(
        "INSERT INTO users (id, email, password_hash, created_at) VALUES ('u1', 'a@b.c', 'x', 1)"));
  }
  void TearDown() override {
    first_.reset();
    second_.reset();
    first_db_.reset();
    second_db_.reset();
    std::error_code ec;
    if (!folder_.empty())
      fs::remove_all(folder_, ec);
  }
  // What a dead instance leaves: a lease that has run out.
  void expire_leases() {
    auto lock = first_db_->lock();
    ASSERT_TRUE(first_db_->exec("UPDATE jobs SET lease_until = 0"));
  }
  JobRecord stored(const std::string& job_id) {
    auto found = first_->find("u1", job_id);
    EXPECT_TRUE(found && *found);
    return found && *found ? **found : JobRecord{};
  }

  fs::path folder_;
  std::unique_ptr<TestPostgres> postgres_;
  std::unique_ptr<Database> first_db_, second_db_;
  std::unique_ptr<JobStore> first_, second_;
};

INSTANTIATE_TEST_SUITE_P(Engines, JobQueueStoreTest,
                         ::testing::Values(StoreEngine::kSqlite, StoreEngine::kPostgres),
                         [](const auto& param_info) {
                           return param_info.param == StoreEngine::kSqlite ? "Sqlite" : "Postgres";
                         });

TEST_P(JobQueueStoreTest, AnExpiredLeaseIsClaimedAgainAndTheOldHolderChangesNothing) {
  auto job = first_->create("u1", "Weekly", "teams", "/nowhere.mp4", "");
  ASSERT_TRUE(job);
  auto mine = first_->claim("first", 30);
  ASSERT_TRUE(mine && *mine);
  EXPECT_EQ((*mine)->attempts, 1);
  EXPECT_EQ((*mine)->status, "downloading");
  // Held: nobody else gets it, and its holder renews it.
  auto other = second_->claim("second", 30);
  ASSERT_TRUE(other);
  EXPECT_FALSE(*other);
  EXPECT_TRUE(*first_->renew(job->job_id, "first", 30));

  expire_leases();
  auto taken = second_->claim("second", 30);
  ASSERT_TRUE(taken && *taken);
  EXPECT_EQ((*taken)->job_id, job->job_id);
  EXPECT_EQ((*taken)->attempts, 2);
  // The first holder, come back to life, can neither renew, nor move, nor end the job.
  EXPECT_FALSE(*first_->renew(job->job_id, "first", 30));
  EXPECT_FALSE(*first_->set_status(job->job_id, "first", "generating"));
  EXPECT_FALSE(*first_->finish(job->job_id, "first", "first's deck"));
  EXPECT_FALSE(*first_->fail(job->job_id, "first", "too late"));
  ASSERT_TRUE(first_->requeue(job->job_id, "first"));
  EXPECT_EQ(stored(job->job_id).status, "downloading");

  EXPECT_TRUE(*second_->set_status(job->job_id, "second", "generating"));
  EXPECT_TRUE(*second_->finish(job->job_id, "second", std::string("PK\0second", 9)));
  JobRecord done = stored(job->job_id);
  EXPECT_EQ(done.status, "ready");
  EXPECT_EQ(done.attempts, 2);
  // The deck is in the store: the other instance serves it.
  auto deck = first_->deck(done);
  ASSERT_TRUE(deck) << deck.error();
  EXPECT_EQ(*deck, std::string("PK\0second", 9));
}

TEST_P(JobQueueStoreTest, AJobGivenBackIsClaimedAtOnceAndTwoAttemptsAreTheLimit) {
  auto job = first_->create("u1", "Poison", "teams", "/nowhere.mp4", "");
  ASSERT_TRUE(job);
  ASSERT_TRUE(*first_->claim("first", 30));
  ASSERT_TRUE(first_->requeue(job->job_id, "first"));  // the first instance stops
  EXPECT_EQ(stored(job->job_id).status, "pending");
  auto again = second_->claim("second", 30);
  ASSERT_TRUE(again && *again);
  EXPECT_EQ((*again)->attempts, 2);

  // The second instance dies too: the job is given up, not run a third time.
  expire_leases();
  auto none = first_->claim("first", 30);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  JobRecord given_up = stored(job->job_id);
  EXPECT_EQ(given_up.status, "failed");
  EXPECT_NE(given_up.error.find("cut short twice"), std::string::npos) << given_up.error;
  EXPECT_EQ(given_up.attempts, 2);
}

TEST_P(JobQueueStoreTest, ClaimsRacingFromTwoInstancesNeverTakeOneJobTwice) {
  constexpr int kJobs = 20;
  for (int i = 0; i < kJobs; ++i)
    ASSERT_TRUE(first_->create("u1", "job " + std::to_string(i), "teams", "/x.mp4", ""));
  std::mutex mutex;
  std::multiset<std::string> claimed;
  std::atomic<int> errors = 0;
  auto drain = [&](JobStore& store, const std::string& owner) {
    while (true) {
      auto job = store.claim(owner, 30);
      if (!job) {
        ++errors;
        continue;
      }
      if (!*job)
        return;
      std::lock_guard lock(mutex);
      claimed.insert((*job)->job_id);
    }
  };
  {
    std::jthread a([&] { drain(*first_, "first"); });
    std::jthread b([&] { drain(*second_, "second"); });
  }
  EXPECT_EQ(errors, 0);
  EXPECT_EQ(claimed.size(), static_cast<std::size_t>(kJobs));
  for (const auto& id : claimed)
    EXPECT_EQ(claimed.count(id), 1u) << id;
}

// --- Three instances on one PostgreSQL database ---------------------------------------------

// A loopback "provider" that serves one small file; the first request may be held until
// the test lets it go.
class Origin {
 public:
  explicit Origin(std::string body) : body_(std::move(body)) {
    server_.Get("/recording.mp4", [this](const httplib::Request&, httplib::Response& res) {
      {
        std::unique_lock lock(mutex_);
        ++requests_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !holding_; });
      }
      res.set_content(body_, "video/mp4");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running())
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~Origin() {
    release();
    server_.stop();
    thread_.join();
  }
  std::string link() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/recording.mp4";
  }
  void hold() {
    std::lock_guard lock(mutex_);
    holding_ = true;
  }
  void release() {
    std::lock_guard lock(mutex_);
    holding_ = false;
    changed_.notify_all();
  }
  // Waits until `count` requests came in (or a minute passed).
  bool wait_for_requests(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return requests_ >= count; });
  }

 private:
  std::string body_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int requests_ = 0;
  bool holding_ = false;
};

std::string connect(httplib::Client& init_on, httplib::Client& allow_on,
                    const httplib::Headers& headers) {
  auto init = init_on.Post("/integrations/webex/authorize-init", headers, "", "application/json");
  if (!init || init->status != 200)
    return "authorize-init failed";
  std::string url = json::parse(init->body).at("authorize_url");
  std::string state = url.substr(url.find("state=") + 6);
  auto allowed =
      allow_on.Post("/integrations/webex/authorize", "state=" + state + "&decision=allow",
                    "application/x-www-form-urlencoded");
  return allowed ? allowed->get_header_value("Location") : "no answer";
}

json wait_for_jobs(httplib::Client& http, const httplib::Headers& headers, std::size_t count,
                   const std::function<bool(const json&)>& done) {
  json jobs = json::array();
  for (int i = 0; i < 1200; ++i) {
    auto list = http.Get("/integrations/jobs?limit=200", headers);
    if (list && list->status == 200) {
      jobs = json::parse(list->body).at("jobs");
      std::size_t finished = 0;
      for (const auto& job : jobs)
        finished += done(job) ? 1 : 0;
      if (jobs.size() == count && finished == count)
        return jobs;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ADD_FAILURE() << "jobs did not finish: " << jobs.dump();
  return jobs;
}

bool ended(const json& job) {
  return job.at("status") == "ready" || job.at("status") == "failed";
}

TEST(TeamInstancesTest, ThreeInstancesShareAccountsJobsAndDecks) {
  VANTIRO_NEED_POSTGRES();
  TestPostgres postgres;
  // Jobs that wait rather than work, each deck naming its job, every run counted.
  std::mutex mutex;
  std::map<std::string, int> runs;
  auto maker = [&](const fs::path&, const DeckRequest& request, const DeckEngines&,
                   std::stop_token) -> Result<GeneratedDeck> {
    {
      std::lock_guard lock(mutex);
      ++runs[request.hints.title];
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return GeneratedDeck{"deck of " + request.hints.title, 1, 1};
  };
  auto configure = [&](ServiceConfig& config) {
    config.database = postgres.url();
    config.job_queue.make_deck = maker;
    config.job_queue.poll = std::chrono::milliseconds(200);
  };
  std::vector<std::unique_ptr<TestService>> instances;
  std::vector<std::unique_ptr<httplib::Client>> clients;
  for (int i = 0; i < 3; ++i) {
    instances.push_back(std::make_unique<TestService>(fs::path{}, 64ull << 20, configure));
    clients.push_back(instances.back()->client());
  }

  // Registered and verified through the first, signed in through the second.
  std::string key = instances[0]->signed_in_key("team@example.com");
  json credentials = {{"email", "team@example.com"}, {"password", "correct horse"}};
  auto login = clients[1]->Post("/login", credentials.dump(), "application/json");
  ASSERT_TRUE(login);
  ASSERT_EQ(login->status, 200) << login->body;
  EXPECT_EQ(json::parse(login->body).at("verified"), true);
  httplib::Headers headers = {{"X-API-Key", json::parse(login->body).at("api_key")}};
  // Connected on the first, the consent given on the third.
  EXPECT_EQ(connect(*clients[0], *clients[2], headers), "vantiro://webex-connected");

  Origin origin("a recording");
  constexpr int kJobs = 30;
  for (int i = 0; i < kJobs; ++i) {
    json body = {{"link", origin.link()}};
    auto made = clients[static_cast<std::size_t>(i % 3)]->Post(
        "/integrations/webex/process-link", headers, body.dump(), "application/json");
    ASSERT_TRUE(made);
    ASSERT_EQ(made->status, 200) << made->body;
  }
  json jobs = wait_for_jobs(*clients[1], headers, kJobs, ended);
  ASSERT_EQ(jobs.size(), static_cast<std::size_t>(kJobs));
  for (const auto& job : jobs)
    EXPECT_EQ(job.at("status"), "ready") << job.dump();
  // Every topic is the link's file name, so each job's deck is told apart by its id.
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs.begin()->second, kJobs);  // thirty runs for thirty jobs: none twice
  }
  // Each deck downloads from every instance.
  for (const auto& job : jobs) {
    for (auto& client : clients) {
      auto deck = client->Get(
          "/integrations/jobs/" + job.at("job_id").get<std::string>() + "/download", headers);
      ASSERT_TRUE(deck);
      EXPECT_EQ(deck->status, 200);
      EXPECT_EQ(deck->body, "deck of recording");
    }
  }
  EXPECT_EQ(postgres.admin("SELECT count(*) FROM jobs WHERE attempts <> 1"), "0");
}

TEST(TeamInstancesTest, AJobOfAKilledInstanceFinishesOnAnotherAsASecondAttempt) {
  VANTIRO_NEED_POSTGRES();
  TestPostgres postgres;
  fs::path media = make_temp_folder("vantiro-team-media-");
  make_slides_video(media / "five.mp4");
  std::ifstream in(media / "five.mp4", std::ios::binary);
  std::string video((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Origin origin(video);

  // The instance to be killed is the real program, with the default lease.
  fs::path doomed_data = make_temp_folder("vantiro-team-doomed-");
  int port = free_port();
  auto doomed =
      WorkerProcess::spawn({VANTIRO_SERVICE_BINARY, "--port", std::to_string(port), "--data",
                            doomed_data.string(), "--database", postgres.url()});
  ASSERT_TRUE(doomed) << doomed.error();
  std::string ready = "vantiro-service listening on http://127.0.0.1:" + std::to_string(port);
  for (bool announced = false; !announced;) {
    auto line = doomed->read_line(std::chrono::seconds(30));
    ASSERT_TRUE(line) << line.error();
    announced = line->find(ready) != std::string::npos;
  }
  httplib::Client doomed_http("127.0.0.1", port);
  doomed_http.set_read_timeout(std::chrono::seconds(60));

  // The survivor runs in the test; it starts after the kill, so the job cannot go to it
  // first.
  auto survivor_config = [&](ServiceConfig& config) { config.database = postgres.url(); };
  std::string key;
  {
    TestService registrar({}, 64ull << 20, survivor_config);
    key = registrar.signed_in_key("killed@example.com");
    auto http = registrar.client();
    ASSERT_EQ(connect(*http, *http, registrar.key_headers(key)), "vantiro://webex-connected");
  }
  httplib::Headers headers = {{"X-API-Key", key}};
  origin.hold();  // the doomed instance is in the middle of its download when it dies
  json body = {{"link", origin.link()}};
  auto made = doomed_http.Post("/integrations/webex/process-link", headers, body.dump(),
                               "application/json");
  ASSERT_TRUE(made);
  ASSERT_EQ(made->status, 200) << made->body;
  std::string job_id = json::parse(made->body).at("job_id");
  ASSERT_TRUE(origin.wait_for_requests(1));
  doomed->kill();
  origin.release();
  EXPECT_EQ(postgres.admin("SELECT status || ' ' || attempts FROM jobs"), "downloading 1");

  TestService survivor({}, 64ull << 20, survivor_config);
  auto http = survivor.client();
  json jobs = wait_for_jobs(*http, headers, 1, ended);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].at("job_id"), job_id);
  EXPECT_EQ(jobs[0].at("status"), "ready") << jobs[0].dump();
  EXPECT_EQ(postgres.admin("SELECT attempts FROM jobs"), "2");
  auto deck = http->Get("/integrations/jobs/" + job_id + "/download", headers);
  ASSERT_TRUE(deck);
  EXPECT_EQ(deck->status, 200);
  EXPECT_EQ(deck->body.substr(0, 2), "PK");
  fs::remove_all(media);
  fs::remove_all(doomed_data);
}

}  // namespace
}  // namespace vantiro::service::testing

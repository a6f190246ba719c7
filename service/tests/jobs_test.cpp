// The simulated Teams/Webex integrations and the cloud jobs: the consent flow, the
// recordings folder, what process-link accepts, the job pipeline and its survival across
// a restart.
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "accounts/outbox.hpp"
#include "http/message_page.hpp"
#include "jobs/job_runner.hpp"
#include "jobs/job_store.hpp"
#include "store/sqlite_database.hpp"
#include "test_media.hpp"
#include "test_service.hpp"
#include "util/generation_slots.hpp"
#include "zip_reader.hpp"

namespace vantiro::service::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Each test gets its own service, client and signed-in account, while the recording is made once
// for the whole suite. The client and the key belong to the service they came from, so a test that
// puts another service in place has to renew both, as the download cap test does.
class IntegrationsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Rendering the video once spares each test the cost. It is shared, so tests copy it or read
    // it and leave the file itself as it is.
    media_ = new fs::path(make_temp_folder("vantiro-jobs-media-"));
    make_slides_video(*media_ / "five.mp4");
  }
  static void TearDownTestSuite() {
    fs::remove_all(*media_);
    delete media_;
  }

  // Runs the browser side of the consent flow; answers the deep link it ends in.
  std::string connect(const std::string& provider) {
    // This first step carries the account's key. The two browser steps after it send none: there
    // the state in the URL ties the request to the account.
    auto init = http->Post("/integrations/" + provider + "/authorize-init", headers(), "",
                           "application/json");
    EXPECT_TRUE(init && init->status == 200);
    std::string url = json::parse(init->body).at("authorize_url");
    std::string path = url.substr(url.find('/', std::string("http://").size()));
    auto page = http->Get(path);  // the browser has no key
    EXPECT_TRUE(page && page->status == 200);
    EXPECT_NE(page->body.find("Allow"), std::string::npos);
    // Skips the six characters of "state=" and takes the rest of the path, which relies on state
    // being the last query parameter.
    std::string state = path.substr(path.find("state=") + 6);
    auto allowed =
        http->Post("/integrations/" + provider + "/authorize", "state=" + state + "&decision=allow",
                   "application/x-www-form-urlencoded");
    EXPECT_TRUE(allowed);
    if (!allowed)
      return "";
    // The client does not follow redirects by default, so the app's deep link can be read from the
    // Location header below.
    EXPECT_EQ(allowed->status, 303);
    // The state works once.
    auto replay =
        http->Post("/integrations/" + provider + "/authorize", "state=" + state + "&decision=allow",
                   "application/x-www-form-urlencoded");
    EXPECT_TRUE(replay && replay->status == 400);
    return allowed->get_header_value("Location");
  }

  httplib::Headers headers() const { return service->key_headers(key); }

  // Sends a link and checks the status it is answered with. The body is parsed with exceptions
  // off, so an answer that is not JSON comes back as a discarded value, and a request without an
  // answer gives null.
  json process_link(const std::string& provider, const json& body, int expected_status) {
    auto res = http->Post("/integrations/" + provider + "/process-link", headers(), body.dump(),
                          "application/json");
    EXPECT_TRUE(res);
    if (!res)
      return {};
    EXPECT_EQ(res->status, expected_status) << body.dump() << " -> " << res->body;
    return json::parse(res->body, nullptr, false);
  }

  // Polls the job list until the job leaves the working states; answers its last record.
  json wait_for_job(const std::string& job_id, std::set<std::string>* seen = nullptr) {
    // 600 rounds with a pause of 100 ms give the job about a minute. A failed list request just
    // costs one round.
    for (int i = 0; i < 600; ++i) {
      auto res = http->Get("/integrations/jobs?limit=50", headers());
      if (res && res->status == 200) {
        json body = json::parse(res->body);
        for (const auto& job : body.at("jobs")) {
          if (job.at("job_id") != job_id)
            continue;
          std::string status = job.at("status");
          // A status that comes and goes between two polls is not recorded, so a test may not
          // count on finding every working state here. A final one is always recorded, since the
          // job stays in it until a poll sees it.
          if (seen)
            seen->insert(status);
          if (status == "ready" || status == "failed")
            return job;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Marks the test failed without ending it. The caller gets null, on which at() throws, so the
    // test stops at its next look into the record.
    ADD_FAILURE() << "job " << job_id << " did not finish";
    return {};
  }

  static fs::path* media_;
  // These initializers run in the order of declaration: the client and the key are both made from
  // the service, so it has to stay above them.
  std::unique_ptr<TestService> service = std::make_unique<TestService>();
  std::unique_ptr<httplib::Client> http = service->client();
  std::string key = service->signed_in_key("cloud@example.com");
};
fs::path* IntegrationsTest::media_ = nullptr;

TEST_F(IntegrationsTest, ConsentConnectsAndDisconnectsAProvider) {
  EXPECT_EQ(connect("teams"), "vantiro://teams-connected");
  EXPECT_EQ(connect("webex"), "vantiro://webex-connected");
  auto status = http->Get("/integrations/teams/status", headers());
  ASSERT_TRUE(status);
  json body = json::parse(status->body);
  EXPECT_EQ(body.at("connected"), true);
  EXPECT_EQ(body.at("email"), "cloud@example.com");

  ASSERT_TRUE(http->Post("/integrations/teams/disconnect", headers(), "", "application/json"));
  // Disconnecting is per provider: Teams is now off while Webex, connected above, stays on.
  EXPECT_EQ(json::parse(http->Get("/integrations/teams/status", headers())->body).at("connected"),
            false);
  EXPECT_EQ(json::parse(http->Get("/integrations/webex/status", headers())->body).at("connected"),
            true);

  // A made-up state shows an error page and connects nothing.
  auto forged = http->Post("/integrations/teams/authorize", "state=forged&decision=allow",
                           "application/x-www-form-urlencoded");
  ASSERT_TRUE(forged);
  EXPECT_EQ(forged->status, 400);
  EXPECT_EQ(json::parse(http->Get("/integrations/teams/status", headers())->body).at("connected"),
            false);
}

TEST_F(IntegrationsTest, AListedRecordingBecomesADownloadableDeck) {
  connect("teams");
  fs::copy_file(*media_ / "five.mp4", service->data() / "providers/teams/Weekly_sync.mp4");
  // The text file lies beside the recording, so the single entry expected below shows that the
  // listing leaves out files that are not recordings.
  write_bytes(service->data() / "providers/teams/notes.txt", "not a recording");

  auto listed = http->Get("/integrations/teams/recordings", headers());
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->status, 200);
  auto recordings = json::parse(listed->body).at("recordings");
  ASSERT_EQ(recordings.size(), 1u);
  const json& recording = recordings[0];
  EXPECT_EQ(recording.at("name"), "Weekly_sync.mp4");
  EXPECT_EQ(recording.at("size_bytes"), fs::file_size(*media_ / "five.mp4"));
  EXPECT_FALSE(recording.at("created_at").get<std::string>().empty());

  // The web_url serves the recording itself, to its account only.
  std::string web_url = recording.at("web_url");
  std::string web_path = web_url.substr(web_url.find('/', std::string("http://").size()));
  auto served = http->Get(web_path, headers());
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 200);
  // Compared byte for byte with the source file, which was copied into the provider folder under
  // another name.
  EXPECT_EQ(served->body, read_bytes(*media_ / "five.mp4"));
  auto unkeyed = http->Get(web_path);
  ASSERT_TRUE(unkeyed);
  EXPECT_EQ(unkeyed->status, 401);

  json queued = process_link(
      "teams", {{"link", recording.at("web_url")}, {"item_id", recording.at("id")}}, 200);
  std::string job_id = queued.at("job_id");
  // A job id has the text form of a UUID: 32 hexadecimal digits and four dashes.
  EXPECT_EQ(job_id.size(), 36u);
  std::set<std::string> seen;
  json job = wait_for_job(job_id, &seen);
  EXPECT_EQ(job.at("status"), "ready") << job.dump();
  EXPECT_EQ(job.at("has_pptx"), true);
  // The topic comes from the file name: "Weekly_sync.mp4" loses its extension and the underscore
  // becomes a space.
  EXPECT_EQ(job.at("topic"), "Weekly sync");
  EXPECT_EQ(job.at("source"), "teams");
  EXPECT_EQ(seen.count("failed"), 0u);

  auto download = http->Get("/integrations/jobs/" + job_id + "/download", headers());
  ASSERT_TRUE(download);
  ASSERT_EQ(download->status, 200);
  auto deck = read_zip(download->body);
  ASSERT_TRUE(deck);
  // Counts slides that hold a picture, not pictures: each slide adds 0 or 1, however many it has.
  // The sample video should give five such slides.
  int pictures = 0;
  for (const auto& slide : slide_parts(*deck))
    pictures += slide.find("<p:pic>") != std::string::npos;
  EXPECT_EQ(pictures, 5);

  // Another account sees neither the job nor its deck.
  std::string other = service->signed_in_key("other@example.com");
  auto foreign =
      http->Get("/integrations/jobs/" + job_id + "/download", service->key_headers(other));
  ASSERT_TRUE(foreign);
  // Answered as if the job did not exist, so the status does not tell a stranger that the id is in
  // use.
  EXPECT_EQ(foreign->status, 404);
}

TEST_F(IntegrationsTest, LinksCannotReachOutsideTheProviderFolder) {
  connect("teams");
  // The real path, with symlinks on the way to the temp folder resolved. The cases below then
  // leave the folder by their ".." or by the symlink, not by another spelling of the same path.
  fs::path folder = fs::canonical(service->data() / "providers/teams");
  // By its name and place this looks like a recording of the folder. Following the link is what
  // shows that it leads outside.
  fs::create_symlink("/etc/passwd", folder / "sneaky.mp4");
  struct Case {
    std::string link;
    int status;
  };
  // The status tells the kinds of refusal apart: 403 for a local file outside the provider folder,
  // 422 for a URL that is not plain http to a loopback host with a valid port, and 400 for no link
  // at all. "127.0.0.1.evil.example" begins like the loopback address but names another host, and
  // "/../../" climbs from providers/teams to the data folder, where the store lies.
  const Case cases[] = {
      {"/etc/passwd", 403},
      {"file:///etc/passwd", 403},
      {"file://" + folder.string() + "/../../vantiro-service.sqlite3", 403},
      {(folder / "sneaky.mp4").string(), 403},
      {"https://contoso.sharepoint.com/sites/x/recording.mp4", 422},
      {"http://example.com/video.mp4", 422},
      {"http://127.0.0.1.evil.example/video.mp4", 422},
      {"http://user@127.0.0.1:1/video.mp4", 422},
      // A port is the whole of its digits, within 1..65535: 2^32 + 80 is not port 80.
      {"http://127.0.0.1:4294967376/video.mp4", 422},
      {"http://[::1]:4294967376/video.mp4", 422},
      {"http://127.0.0.1:80abc/video.mp4", 422},
      {"http://127.0.0.1:-80/video.mp4", 422},
      {"http://127.0.0.1:+80/video.mp4", 422},
      {"http://127.0.0.1:0/video.mp4", 422},
      {"http://localhost:65536/video.mp4", 422},
      {"", 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    json body = process_link("teams", {{"link", c.link}}, c.status);
    // A missing "error" field reads as an empty string here and fails the check, so each refusal
    // has to give a reason.
    EXPECT_FALSE(body.value("error", "").empty());
  }
  // The listing leaves the link out too.
  EXPECT_EQ(json::parse(http->Get("/integrations/teams/recordings", headers())->body)
                .at("recordings")
                .size(),
            0u);
  // Not connected: nothing is queued.
  json refused = process_link("webex", {{"link", "http://127.0.0.1:1/x.mp4"}}, 403);
  EXPECT_FALSE(refused.value("error", "").empty());
  // Covers the refused Teams links as well: none of them left a job behind.
  auto jobs = http->Get("/integrations/jobs?limit=50", headers());
  EXPECT_TRUE(json::parse(jobs->body).at("jobs").empty());
}

TEST_F(IntegrationsTest, TheJobListLimitIsAWholeNumberKeptWithinItsRange) {
  struct Case {
    std::string limit;
    int status;
  };
  // Too many asked for is still a number: kept to the most the list gives, however large.
  const Case cases[] = {{"1", 200},
                        {"50", 200},
                        {"1000", 200},
                        {"99999999999999999999", 200},
                        {"0", 400},
                        {"-3", 400},
                        {"-99999999999999999999", 400},
                        {"ten", 400},
                        {"5x", 400},
                        {"+5", 400},
                        {"", 400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    auto res = http->Get("/integrations/jobs?limit=" + c.limit, headers());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << res->body;
    json body = json::parse(res->body, nullptr, false);
    // Either way the body has to be JSON: the list on success, an error text otherwise.
    EXPECT_TRUE(c.status == 200 ? body.contains("jobs") : !body.value("error", "").empty());
  }
}

TEST_F(IntegrationsTest, LoopbackLinksAreFetchedAndFailuresAreReported) {
  connect("webex");
  httplib::Server origin;
  std::string video = read_bytes(*media_ / "five.mp4");
  // The handler runs on the server's threads and reads the video by reference, so the string has
  // to outlive the server's run. The join further down sees to that.
  origin.Get("/recordings/demo.mp4", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(video, "video/mp4");
  });
  // Binding comes before the thread starts, so the port is known here and can go into the links.
  int port = origin.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { origin.listen_after_bind(); });
  while (!origin.is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(5));

  std::string base = "http://127.0.0.1:" + std::to_string(port);
  // The spaces around the link are part of the test: they are trimmed before the link is judged.
  json good = process_link("webex", {{"link", "  " + base + "/recordings/demo.mp4  "}}, 200);
  // The link is well formed, so it is accepted with 200. That nothing is there shows only when the
  // job fetches it, and so it ends as a failed job, not as a refused request.
  json bad = process_link("webex", {{"link", base + "/recordings/missing.mp4"}}, 200);
  json ready = wait_for_job(good.at("job_id"));
  json failed = wait_for_job(bad.at("job_id"));
  // Jobs fetch in the background, so the server may stop only after both have ended. The join has
  // to come before the thread object goes out of scope, as destroying a joinable thread ends the
  // program.
  origin.stop();
  serving.join();

  EXPECT_EQ(ready.at("status"), "ready") << ready.dump();
  EXPECT_EQ(ready.at("topic"), "demo");
  EXPECT_EQ(failed.at("status"), "failed");
  EXPECT_FALSE(failed.at("error").get<std::string>().empty());
  EXPECT_EQ(failed.at("has_pptx"), false);
  auto not_ready = http->Get(
      "/integrations/jobs/" + failed.at("job_id").get<std::string>() + "/download", headers());
  ASSERT_TRUE(not_ready);
  // The job exists and belongs to this account but has no deck, hence 409 and not the 404 a
  // stranger gets.
  EXPECT_EQ(not_ready->status, 409);
}

TEST_F(IntegrationsTest, JobsSurviveARestartAndListNewestFirst) {
  // This folder is handed to two services in turn. The first one's block ends before the store is
  // edited by hand, and its account and key are used again with the second.
  fs::path data = make_temp_folder("vantiro-restart-");
  std::string user_key;
  {
    TestService first(data);
    user_key = first.signed_in_key("restart@example.com");
  }
  fs::copy_file(*media_ / "five.mp4", data / "recording.mp4");
  {
    // Jobs as a stop left them: one cut short while generating, two older ones done.
    auto db = open_sqlite_store(data / "vantiro-service.sqlite3");
    ASSERT_TRUE(db);
    // Held until the block ends, across the statements below. They are declared after it, so they
    // are destroyed before the lock is released and the store closed.
    auto lock = (*db)->lock();
    Statement user((**db), "SELECT id FROM users");
    ASSERT_TRUE(*user.step());
    std::string user_id = user.text(0);
    const char* rows[][3] = {{"11111111-1111-1111-1111-111111111111", "oldest", "100"},
                             {"22222222-2222-2222-2222-222222222222", "middle", "200"},
                             {"33333333-3333-3333-3333-333333333333", "interrupted", "300"}};
    for (const auto& row : rows) {
      Statement insert(
          (**db),
          "INSERT INTO jobs (job_id, user_id, topic, source, status, created_at, source_path)"
          " VALUES (?, ?, ?, 'teams', ?, ?, ?)");
      // The two older rows are stored as "failed", an end state, which leaves the interrupted job
      // as the one with work to do.
      bool interrupted = std::string(row[1]) == "interrupted";
      insert.bind(1, row[0])
          .bind(2, user_id)
          .bind(3, row[1])
          .bind(4, interrupted ? "generating" : "failed");
      // The created_at values 100, 200 and 300 fix the order the list has to show. Attempts are
      // not set here, so the row takes the column's default.
      insert.bind(5, std::int64_t{std::stoll(row[2])}).bind(6, (data / "recording.mp4").string());
      ASSERT_TRUE(insert.run());
    }
  }
  TestService second(data);
  auto restarted = second.client();
  json job;
  for (int i = 0; i < 600; ++i) {
    // A limit of 2 for three rows checks order and cut together: newest first gives "interrupted"
    // and "middle", and "oldest" falls off.
    auto list = restarted->Get("/integrations/jobs?limit=2", second.key_headers(user_key));
    ASSERT_TRUE(list);
    auto jobs = json::parse(list->body).at("jobs");
    ASSERT_EQ(jobs.size(), 2u);
    // Checked on every poll, so the order has to hold while the job is running as well as after
    // it.
    EXPECT_EQ(jobs[0].at("topic"), "interrupted");
    EXPECT_EQ(jobs[1].at("topic"), "middle");
    job = jobs[0];
    if (job.at("status") == "ready" || job.at("status") == "failed")
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(job.at("status"), "ready") << job.dump();
  fs::remove_all(data);
}

// The browser pages of the consent flow show text as text, whatever it holds.
TEST(ConsentPagesTest, TextIsEscapedInTheTitleAndTheBody) {
  std::string page = message_page("Q&A <script>", "Fish & chips <b>now</b>");
  EXPECT_NE(page.find("<title>Q&amp;A &lt;script&gt;</title>"), std::string::npos) << page;
  EXPECT_NE(page.find("<h1>Q&amp;A &lt;script&gt;</h1>"), std::string::npos) << page;
  EXPECT_NE(page.find("<p>Fish &amp; chips &lt;b&gt;now&lt;/b&gt;</p>"), std::string::npos) << page;
  // No raw tag may appear anywhere in the page, so the page's own markup cannot use script or b
  // elements without breaking these two checks.
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);

  // The consent page names the recordings folder, which may hold any character.
  fs::path data = make_temp_folder("vantiro-<i>&'\"-");
  {
    // The service lives in an inner block so that it is gone before its folder is removed.
    TestService service(data);
    auto http = service.client();
    std::string key = service.signed_in_key("quote@example.com");
    auto init = http->Post("/integrations/teams/authorize-init", service.key_headers(key), "",
                           "application/json");
    ASSERT_TRUE(init);
    ASSERT_EQ(init->status, 200);
    std::string url = json::parse(init->body).at("authorize_url");
    auto consent = http->Get(url.substr(url.find("/integrations/")));
    ASSERT_TRUE(consent);
    ASSERT_EQ(consent->status, 200);
    EXPECT_NE(consent->body.find("<title>Connect Microsoft Teams to Vantiro</title>"),
              std::string::npos);
    EXPECT_NE(consent->body.find("vantiro-&lt;i&gt;&amp;&#39;&quot;-"), std::string::npos)
        << consent->body;
    EXPECT_EQ(consent->body.find("<i>"), std::string::npos);
  }
  fs::remove_all(data);
}

// The id of the only user in a data folder's store.
std::string only_user(Database& db) {
  // The function takes the store's lock itself and gives it back on return, so the caller asks for
  // the user before locking the store for its own statements.
  auto lock = db.lock();
  Statement user(db, "SELECT id FROM users");
  auto row = user.step();
  EXPECT_TRUE(row && *row);
  return user.text(0);
}

struct StoredJob {
  std::string status;
  std::string error;
  // No real job has -1 attempts, so a record returned after a failed read cannot pass for one that
  // was never started.
  std::int64_t attempts = -1;
};

// Reads a job straight from the store file over a connection of its own. The tests call it once
// their service is gone, to see what was left on disk. A store that does not open or a missing row
// fails the test and gives the default record.
StoredJob stored_job(const fs::path& data, const std::string& job_id) {
  auto db = open_sqlite_store(data / "vantiro-service.sqlite3");
  EXPECT_TRUE(db);
  if (!db)
    return {};
  auto lock = (*db)->lock();
  Statement find((**db), "SELECT status, error, attempts FROM jobs WHERE job_id = ?");
  find.bind(1, job_id);
  auto row = find.step();
  EXPECT_TRUE(row && *row) << job_id;
  if (!row || !*row)
    return {};
  return {find.text(0), find.text(1), find.integer(2)};
}

TEST_F(IntegrationsTest, AJobCutShortTwiceEndsFailedWithAReason) {
  fs::path data = make_temp_folder("vantiro-poison-");
  std::string user_key;
  {
    TestService first(data);
    user_key = first.signed_in_key("poison@example.com");
  }
  fs::copy_file(*media_ / "five.mp4", data / "recording.mp4");
  {
    // As a crash leaves them: one job started twice already, one started once.
    auto db = open_sqlite_store(data / "vantiro-service.sqlite3");
    ASSERT_TRUE(db);
    std::string user_id = only_user(**db);
    auto lock = (*db)->lock();
    // The last column is the number of attempts already made. With a limit of two, "poison" at 2
    // has none left and is given up, while "unlucky" at 1 gets one more run and ends with 2.
    const char* rows[][4] = {
        {"44444444-4444-4444-4444-444444444444", "poison", "generating", "2"},
        {"55555555-5555-5555-5555-555555555555", "unlucky", "downloading", "1"}};
    for (const auto& row : rows) {
      Statement insert((**db),
                       "INSERT INTO jobs (job_id, user_id, topic, source, status, created_at, "
                       "source_path, attempts) VALUES (?, ?, ?, 'teams', ?, 100, ?, ?)");
      insert.bind(1, row[0]).bind(2, user_id).bind(3, row[1]).bind(4, row[2]);
      insert.bind(5, (data / "recording.mp4").string()).bind(6, std::int64_t{std::stoll(row[3])});
      ASSERT_TRUE(insert.run());
    }
  }
  {
    TestService second(data);
    auto restarted = second.client();
    std::map<std::string, json> last;
    for (int i = 0; i < 600; ++i) {
      auto list = restarted->Get("/integrations/jobs?limit=50", second.key_headers(user_key));
      ASSERT_TRUE(list);
      json body = json::parse(list->body);
      // Keyed by topic, so each poll overwrites the last and the map ends up with the newest
      // record of both jobs.
      for (const auto& job : body.at("jobs"))
        last[job.at("topic")] = job;
      // Waits for "ready" alone: if this job failed, the loop would run its full minute and the
      // check below would report it.
      if (last["unlucky"].value("status", "") == "ready")
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(last["poison"].at("status"), "failed") << last["poison"].dump();
    EXPECT_NE(last["poison"].at("error").get<std::string>().find("cut short twice"),
              std::string::npos);
    EXPECT_EQ(last["unlucky"].at("status"), "ready") << last["unlucky"].dump();
  }
  EXPECT_EQ(stored_job(data, "55555555-5555-5555-5555-555555555555").attempts, 2);
  // The given-up job was not run a third time, so no deck file exists under its id.
  EXPECT_FALSE(fs::exists(data / "decks" / "44444444-4444-4444-4444-444444444444.pptx"));
  fs::remove_all(data);
}

// An hour of screens: its generation is still running when the tests below stop it.
const fs::path& long_recording() {
  // A local static is built at the first call and kept, so the tests that need this video share
  // one rendering, and a run without them does not pay for it.
  static const fs::path file = [] {
    fs::path folder = make_temp_folder("vantiro-long-");
    make_long_video(folder / "long.mp4", 60);
    return folder / "long.mp4";
  }();
  return file;
}

TEST_F(IntegrationsTest, AStopCutsAJobShortAndItWaitsForTheNextStart) {
  fs::path data = make_temp_folder("vantiro-stop-job-");
  std::string job_id;
  {
    TestService stopping(data);
    auto client = stopping.client();
    std::string user_key = stopping.signed_in_key("stop@example.com");
    // The consent flow runs against the service under test.
    auto init = client->Post("/integrations/teams/authorize-init", stopping.key_headers(user_key),
                             "", "application/json");
    ASSERT_TRUE(init && init->status == 200);
    std::string url = json::parse(init->body).at("authorize_url");
    std::string state = url.substr(url.find("state=") + 6);
    auto allowed =
        client->Post("/integrations/teams/authorize", "state=" + state + "&decision=allow",
                     "application/x-www-form-urlencoded");
    ASSERT_TRUE(allowed && allowed->status == 303);
    fs::copy_file(long_recording(), data / "providers/teams/Long_review.mp4");
    auto queued =
        client->Post("/integrations/teams/process-link", stopping.key_headers(user_key),
                     json{{"link", (data / "providers/teams/Long_review.mp4").string()}}.dump(),
                     "application/json");
    ASSERT_TRUE(queued);
    ASSERT_EQ(queued->status, 200) << queued->body;
    job_id = json::parse(queued->body).at("job_id");
    std::string status;
    // The stop has to land during the generation, so the test waits for that status, up to about a
    // minute (1200 rounds of 50 ms). This job is the account's only one, so entry 0 is it.
    for (int i = 0; i < 1200 && status != "generating"; ++i) {
      auto list = client->Get("/integrations/jobs?limit=50", stopping.key_headers(user_key));
      ASSERT_TRUE(list);
      status = json::parse(list->body).at("jobs").at(0).at("status");
      ASSERT_NE(status, "ready") << "the generation ended before the test could stop it";
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(status, "generating");
    stopping.stop();
  }  // joins: without a stop that reaches the generation, this waits for all of it
  StoredJob job = stored_job(data, job_id);
  EXPECT_EQ(job.status, "pending");
  // The run that was cut short still counts as the first attempt. A stop is no failure, though:
  // the job is pending again, with no error text.
  EXPECT_EQ(job.attempts, 1);
  EXPECT_TRUE(job.error.empty()) << job.error;
  fs::remove_all(data);
}

TEST_F(IntegrationsTest, AStopCutsAnUploadsGenerationShort) {
  std::string recording = read_bytes(long_recording());
  std::optional<httplib::Result> answer;
  // The request blocks until the service answers, so it needs a thread of its own while the test
  // watches and stops the service. The answer is read after the join, when that thread can no
  // longer write it.
  std::thread upload([&] {
    httplib::MultipartFormDataItems items = {{"file", recording, "long.mp4", "video/mp4"}};
    answer.emplace(service->client()->Post("/ai/video-to-pptx", headers(), items));
  });
  // Once the upload is arriving, the service is told to stop (as SIGTERM does).
  bool arriving = false;
  for (int i = 0; i < 2000 && !arriving; ++i) {
    // rfind with position 0 matches at the start or not at all, so this looks for names beginning
    // with "upload-". The wait lasts about ten seconds at most.
    for (const auto& entry : fs::directory_iterator(service->data() / "tmp"))
      arriving = arriving || entry.path().filename().string().rfind("upload-", 0) == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(arriving);
  service->stop();
  upload.join();
  // Two checks: the thread stored a result, and that result holds a response. A connection dropped
  // by the stop would fail the second, as the client is owed a proper 503.
  ASSERT_TRUE(answer && *answer);
  const httplib::Response& res = **answer;
  EXPECT_EQ(res.status, 503) << res.body.substr(0, 200);
  EXPECT_FALSE(json::parse(res.body).value("error", "").empty());
}

TEST_F(IntegrationsTest, ProviderFolderCopiesHaveTheDownloadCap) {
  // The cap here is one byte less than the recording.
  service = std::make_unique<TestService>(fs::path{}, fs::file_size(*media_ / "five.mp4") - 1);
  http = service->client();
  key = service->signed_in_key("cap@example.com");
  connect("teams");
  fs::copy_file(*media_ / "five.mp4", service->data() / "providers/teams/Big_one.mp4");
  auto listed = json::parse(http->Get("/integrations/teams/recordings", headers())->body);
  ASSERT_EQ(listed.at("recordings").size(), 1u);
  const json& recording = listed.at("recordings")[0];
  // The same file is named in two ways, by its listed web_url with the item id and by its path.
  // Both are accepted at first, and the cap ends each one later, inside the job.
  for (const json& body :
       {json{{"link", recording.at("web_url")}, {"item_id", recording.at("id")}},
        json{{"link", (service->data() / "providers/teams/Big_one.mp4").string()}}}) {
    SCOPED_TRACE(body.dump());
    json job = wait_for_job(process_link("teams", body, 200).at("job_id"));
    EXPECT_EQ(job.at("status"), "failed");
    EXPECT_EQ(job.at("error"), "The recording is too large.");
  }
}

TEST(JobRunnerTest, CloudJobsGenerateInTheSlotsUploadsUse) {
  fs::path data = make_temp_folder("vantiro-job-slots-");
  make_slides_video(data / "five.mp4");
  {
    auto db = open_sqlite_store(data / "store.sqlite3");
    ASSERT_TRUE(db);
    {
      // The inner block gives the lock back before the job store and the runner begin to use the
      // same store.
      auto lock = (*db)->lock();
      ASSERT_TRUE(
          (*db)->exec("INSERT INTO users (id, email, password_hash, created_at) VALUES ('u1', "
                      "'a@b.c', 'x', 1)"));
    }
    Outbox outbox(data / "outbox");
    JobStore jobs(**db);
    // With a single slot, which is taken on the next line, whatever else wants to generate has to
    // wait until the test lets go.
    GenerationSlots slots(1);
    auto held = slots.acquire({});  // an upload's generation is running
    ASSERT_TRUE(held);
    auto job = jobs.create("u1", "Slots", "teams", (data / "five.mp4").string(), "");
    ASSERT_TRUE(job);
    // Declared last, so it is destroyed first, while the store, outbox, slots and job store it was
    // given still exist.
    JobRunner runner(jobs, **db, outbox, slots, data, 1ull << 30);
    runner.start();
    auto status = [&] {
      auto found = jobs.find("u1", job->job_id);
      return found && *found ? (**found).status : std::string("missing");
    };
    for (int i = 0; i < 200 && status() == "pending"; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The recording is fetched; the generation waits for the slot, however long.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // The status moves to "generating" only once a slot is held. Still "downloading" after a full
    // second, with a small local file to copy, means that the job is waiting for the slot.
    EXPECT_EQ(status(), "downloading");
    // Gives the slot back, which is all the job was waiting for. It then has about a minute to
    // finish.
    held.reset();
    for (int i = 0; i < 600 && status() != "ready" && status() != "failed"; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(status(), "ready");
  }
  fs::remove_all(data);
}

}  // namespace
}  // namespace vantiro::service::testing

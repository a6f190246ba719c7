/*
 * Works off queued cloud jobs on one background thread: it claims a job under a lease, fetches its
 * recording from a folder or a loopback link, has the deck made, stores it and mails the user. A
 * second thread renews the lease meanwhile, and a lost lease stops the job through the same token
 * as a stop of the service. The updates of a job's state carry this runner's owner id, so one that
 * finds the job held elsewhere changes nothing more here. Stopping is only a request; the
 * destructor waits for the thread.
 */
#include "jobs/job_runner.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <httplib.h>

#include "jobs/providers.hpp"
#include "util/crypto.hpp"
#include "util/files.hpp"
#include "util/log.hpp"
#include "vantiro/unique_fd.hpp"

namespace vantiro::service {

namespace fs = std::filesystem;

// The store, the mail and the slots must outlive the runner, whose thread uses them until the
// destructor has joined it.
JobRunner::JobRunner(JobStore& jobs, Database& db, Mailer& mail, GenerationSlots& slots,
                     fs::path data_folder, std::uintmax_t max_download_bytes, DeckEngines engines,
                     JobQueueConfig queue)
    : jobs_(jobs),
      db_(db),
      mail_(mail),
      slots_(slots),
      data_folder_(std::move(data_folder)),
      max_download_bytes_(max_download_bytes),
      engines_(std::move(engines)),
      queue_(std::move(queue)),
      owner_(random_hex(8)) {
  // Zero means a pause chosen by engine. wake() reaches only the runner in this process, so on a
  // shared store the poll is what finds jobs queued by other instances: an idle runner looks every
  // second there, and every 30 seconds on SQLite.
  if (queue_.poll.count() == 0)
    queue_.poll = db_.engine() == StoreEngine::kSqlite ? std::chrono::milliseconds(30000)
                                                       : std::chrono::milliseconds(1000);
  if (!queue_.make_deck)
    queue_.make_deck = &generate_deck;
}

// Joins here, while the members the thread uses still exist. A runner that was never started has
// no thread to wait for.
JobRunner::~JobRunner() {
  if (thread_.joinable()) {
    thread_.request_stop();
    wake_.notify_all();
    thread_.join();
  }
}

void JobRunner::start() {
  // A store of this instance alone: what is working there was cut short by its last stop
  // and waits for no lease to run out. On a shared store it is other instances' work.
  if (db_.engine() == StoreEngine::kSqlite) {
    if (auto st = jobs_.requeue_interrupted(); !st)
      log_line(LogPriority::kError, "jobs: " + st.error());
  }
  // Started after the requeue, so the first claim can already find the interrupted jobs.
  thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

// Returns without waiting: the job in hand notices its token at its next check.
void JobRunner::request_stop() {
  thread_.request_stop();
  wake_.notify_all();
}

void JobRunner::wake() {
  {
    // The flag is set under the mutex, so a wake that falls between the runner's look at it and
    // its sleep is not lost.
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  wake_.notify_all();
}

void JobRunner::run(std::stop_token stop) {
  const auto lease_seconds = static_cast<std::int64_t>(queue_.lease.count());
  while (!stop.stop_requested()) {
    auto next = jobs_.claim(owner_, lease_seconds);
    if (!next)
      log_line(LogPriority::kError, "jobs: " + next.error());
    if (next && *next) {
      const JobRecord& job = **next;
      // The lease is renewed while the job runs; a lease taken over stops the job as a stop
      // of the service would, but gives nothing back: the job is another's now.
      std::stop_source lost;
      // If the stop has already been requested, this runs at once and the job starts with a
      // stopped token.
      std::stop_callback forward(stop, [&lost] { lost.request_stop(); });
      {
        // The end of this block stops and joins the keeper, so no renewal of this job runs beside
        // the next claim.
        std::jthread keeper([&](std::stop_token done) { keep_lease(job, done, lost); });
        process(job, lost.get_token());
      }
      // Claims again without a pause, so a backlog is worked off before the thread sleeps.
      continue;
    }
    std::unique_lock lock(mutex_);
    // A wake() during a job leaves the flag set, and this wait then returns at once. A failed
    // claim also ends up here, which spaces out the retries.
    wake_.wait_for(lock, stop, queue_.poll, [this] { return woken_; });
    woken_ = false;
  }
}

void JobRunner::keep_lease(const JobRecord& job, std::stop_token done, std::stop_source& lost) {
  const auto lease_seconds = static_cast<std::int64_t>(queue_.lease.count());
  // Shared with no other thread; it exists because the timed wait needs a lock.
  std::mutex mutex;
  std::condition_variable_any tick;
  std::unique_lock lock(mutex);
  // The predicate is never true, so the loop ends only by the returns inside. Renewing at a third
  // of the lease leaves room for a miss: with a lease of 60 seconds, a renewal that fails at 20 is
  // tried again at 40.
  while (!tick.wait_for(lock, done, queue_.lease / 3, [] { return false; })) {
    if (done.stop_requested())
      return;
    auto held = jobs_.renew(job.job_id, owner_, lease_seconds);
    if (!held) {
      // The database did not answer: the next renewal may, well within the lease.
      log_line(LogPriority::kWarning, "job " + job.job_id + ": lease not renewed: " + held.error());
    } else if (!*held) {
      log_line(LogPriority::kWarning,
               "job " + job.job_id + ": its lease ran out and another instance took it");
      lost.request_stop();
      return;
    }
  }
}

namespace {
constexpr char kTooLarge[] = "The recording is too large.";
constexpr char kStopping[] = "The service is stopping.";
}  // namespace

// A copy of a provider folder's recording, with the cap that applies to downloads: the
// file may be anything a user put there, of any size, or still growing.
Status JobRunner::copy_capped(const fs::path& source, const fs::path& target,
                              std::stop_token stop) {
  UniqueFd in(retry_eintr([&] { return ::open(source.c_str(), O_RDONLY | O_CLOEXEC); }));
  if (!in.valid())
    return make_error("The recording could not be read.");
  struct stat st {};
  // Asked of the open descriptor, so type and size belong to the file being read even if the path
  // is replaced meanwhile.
  if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return make_error("The recording could not be read.");
  // Refuses early what is already too large; the count in the loop catches a file that grows
  // afterwards.
  if (static_cast<std::uintmax_t>(st.st_size) > max_download_bytes_)
    return make_error(kTooLarge);
  UniqueFd out(retry_eintr(
      [&] { return ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600); }));
  if (!out.valid())
    return make_error("No room to store the recording.");
  std::vector<char> buffer(1 << 20);
  std::uintmax_t copied = 0;
  while (true) {
    if (stop.stop_requested())
      return make_error(kStopping);
    ssize_t n = retry_eintr([&] { return ::read(in.get(), buffer.data(), buffer.size()); });
    if (n < 0)
      return make_error("The recording could not be read.");
    if (n == 0)
      return {};
    copied += static_cast<std::uintmax_t>(n);
    // Checked before writing, so the copy never exceeds the cap. With a cap of 4 GiB, 4096 full
    // buffers of 1 MiB still pass, and one byte more is refused.
    if (copied > max_download_bytes_)
      return make_error(kTooLarge);
    const char* data = buffer.data();
    size_t left = static_cast<size_t>(n);
    while (left > 0) {
      ssize_t written = retry_eintr([&] { return ::write(out.get(), data, left); });
      // Zero counts as a failure too, as a write without progress would repeat forever.
      if (written <= 0)
        return make_error("No room to store the recording.");
      data += written;
      left -= static_cast<size_t>(written);
    }
  }
}

// A job with a source path is copied from there, and its link is not looked at.
Status JobRunner::fetch(const JobRecord& job, const fs::path& target, std::stop_token stop) {
  if (!job.source_path.empty())
    return copy_capped(job.source_path, target, stop);
  // Checked when the job was queued; checked again because the store is a file on disk.
  auto link = parse_loopback_http(job.source_url);
  if (!link)
    return make_error("The link is not on this computer.");

  UniqueFd fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd.valid())
    return make_error("No room to store the recording.");
  httplib::Client client(link->host, link->port);
  client.set_connection_timeout(std::chrono::seconds(10));
  // Bounds each wait for data, not the whole download, so a long recording may take more than a
  // minute.
  client.set_read_timeout(std::chrono::seconds(60));
  // A redirect could lead off this computer.
  client.set_follow_location(false);
  std::uintmax_t received = 0;
  bool too_big = false, write_failed = false;
  auto result = client.Get(
      link->path, httplib::Headers{},
      [&](const httplib::Response& response) { return response.status == 200; },
      [&](const char* data, size_t length) {
        if (stop.stop_requested())
          return false;
        received += length;
        if (received > max_download_bytes_) {
          too_big = true;
          return false;
        }
        while (length > 0) {
          ssize_t n = retry_eintr([&] { return ::write(fd.get(), data, length); });
          if (n <= 0) {
            write_failed = true;
            return false;
          }
          data += n;
          length -= static_cast<size_t>(n);
        }
        return true;
      });
  // Returning false from the receiver also makes the request itself fail, so these causes are
  // checked before the result; otherwise they would be reported as a failed download.
  if (stop.stop_requested())
    return make_error(kStopping);
  if (too_big)
    return make_error(kTooLarge);
  if (write_failed)
    return make_error("No room to store the recording.");
  if (!result)
    return make_error("The link could not be downloaded.");
  if (result->status != 200)
    return make_error("The link answered with status " + std::to_string(result->status) + ".");
  return {};
}

void JobRunner::process(const JobRecord& job, std::stop_token stop) {
  log_line("job " + job.job_id + ": started (attempt " + std::to_string(job.attempts) + ")");
  // Store updates have three outcomes: an error, false when this runner no longer holds the job,
  // and true.
  auto report = [&](const Result<bool>& held) {
    if (!held)
      log_line(LogPriority::kError, "jobs: " + held.error());
    else if (!*held)
      log_line(LogPriority::kWarning, "job " + job.job_id + ": held by another instance now");
  };
  auto fail = [&](const std::string& error) {
    log_line(LogPriority::kWarning, "job " + job.job_id + ": failed: " + error);
    report(jobs_.fail(job.job_id, owner_, error));
  };
  // The service is stopping (or the job is another's now): the job waits for the next
  // claim instead of holding the stop up. A job another holds is left alone.
  auto cut_short = [&] {
    log_line("job " + job.job_id + ": cut short (the service is stopping, or the job's lease " +
             "was lost)");
    if (auto st = jobs_.requeue(job.job_id, owner_); !st)
      log_line(LogPriority::kError, "jobs: " + st.error());
  };
  auto work = TempDir::create(data_folder_ / "tmp", "job-");
  if (!work)
    return fail("The service has no room to work.");
  fs::path recording = work->path() / "recording";
  // Once a stop is requested, any error counts as an interruption, and the job is requeued rather
  // than failed.
  if (auto st = fetch(job, recording, stop); !st)
    return stop.stop_requested() ? cut_short() : fail(st.error());

  // Taken after the fetch, so a slow download does not occupy a slot that uploads could use.
  auto slot = slots_.acquire(stop);
  if (!slot)
    return cut_short();
  // Also confirms the lease before the costly step; if that fails, the work ends without failing
  // or requeuing the job.
  if (auto held = jobs_.set_status(job.job_id, owner_, "generating"); !held || !*held)
    return report(held);
  DeckRequest request;
  request.hints.title = job.topic;
  auto deck =
      queue_.make_deck(recording, request,
                       DeckEngines{engines_.ocr_worker, work->path(), engines_.speech_worker,
                                   engines_.transcriber_url, &slots_},
                       stop);
  // Given back before storing and mailing, so another generation can begin.
  slot.reset();
  if (!deck)
    return stop.stop_requested() ? cut_short() : fail(deck.error());
  auto finished = jobs_.finish(job.job_id, owner_, deck->pptx);
  if (!finished) {
    log_line(LogPriority::kError, "jobs: " + finished.error());
    return fail("The deck could not be stored.");
  }
  if (!*finished)
    return report(finished);
  log_line("job " + job.job_id + ": ready (" + std::to_string(deck->slide_count) + " slides)");
  // Comes last: the deck is stored by now, and a failed mail does not change the job.
  mail_ready(job);
}

void JobRunner::mail_ready(const JobRecord& job) {
  std::string email;
  {
    // Held for the lookup only, so that a slow mail server does not keep others from the database.
    auto lock = db_.lock();
    Statement find(db_, "SELECT email FROM users WHERE id = ?");
    find.bind(1, job.user_id);
    auto row = find.step();
    if (!row || !*row)
      return;
    email = find.text(0);
  }
  auto written = mail_.send(email, "Your Vantiro deck is ready",
                            "The deck for \"" + job.topic +
                                "\" is ready. Open Vantiro's Cloud Meetings panel to download "
                                "it.\n");
  if (!written)
    log_line(LogPriority::kError,
             "job " + job.job_id + ": ready mail not sent: " + written.error());
}

}  // namespace vantiro::service

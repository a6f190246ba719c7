// A burst of clients against the deck service, for the load benchmark (run.sh, section 5).
//
//   load_client PORT API_KEY EMAIL PASSWORD CLIENTS REQUESTS SIGN_IN_EVERY
//
// CLIENTS threads start together (one burst of connections), each sends REQUESTS requests
// one after another on one kept-alive connection (a new one when the service closes it):
// GET /credits with the key, and when SIGN_IN_EVERY > 0 every SIGN_IN_EVERY-th request a
// POST /login instead (each client starts at another point of that cycle). Prints one line
// per kind of request:
//   <kind> <count> <per second> <p50 ms> <p99 ms> <max ms> <failed> <busy>
// The count, rate and times are of the answers with status 200. "failed" counts connections
// refused or reset, answers cut short and unexpected statuses; "busy" counts 503 answers
// that carry Retry-After (a sign-in the service asked to repeat later).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Tally {
  std::vector<double> ms;
  long failed = 0;
  long busy = 0;
};

struct Answer {
  int status = 0;
  bool retry_after = false;
  bool closes = false;
};

class Connection {
 public:
  explicit Connection(int port) : port_(port) {}
  ~Connection() { drop(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Sends `request` and reads its answer whole; false when the connection failed.
  bool exchange(const std::string& request, Answer& answer) {
    if (fd_ < 0 && !open())
      return false;
    for (std::size_t sent = 0; sent < request.size();) {
      ssize_t n = ::send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n <= 0)
        return fail();
      sent += static_cast<std::size_t>(n);
    }
    std::size_t head_end;
    while ((head_end = buffer_.find("\r\n\r\n")) == std::string::npos)
      if (!receive())
        return fail();
    std::string head = buffer_.substr(0, head_end);
    for (char& c : head)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    answer.status = std::atoi(head.c_str() + head.find(' ') + 1);
    answer.retry_after = head.find("\r\nretry-after:") != std::string::npos;
    answer.closes = head.find("\r\nconnection: close") != std::string::npos;
    std::size_t at = head.find("\r\ncontent-length:");
    std::size_t length =
        at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + 17, nullptr, 10);
    buffer_.erase(0, head_end + 4);
    while (buffer_.size() < length)
      if (!receive())
        return fail();
    buffer_.erase(0, length);
    if (answer.closes)
      drop();
    return true;
  }

 private:
  bool open() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    timeval limit{60, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      return fail();
    return true;
  }
  bool receive() {
    char chunk[8192];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0)
      return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
  bool fail() {
    drop();
    return false;
  }
  void drop() {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = -1;
    buffer_.clear();
  }

  int port_;
  int fd_ = -1;
  std::string buffer_;
};

double percentile(std::vector<double>& sorted, double fraction) {
  if (sorted.empty())
    return 0;
  std::size_t rank = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size()));
  return sorted[std::min(rank, sorted.size() - 1)];
}

void report(const char* kind, Tally& tally, double seconds) {
  std::sort(tally.ms.begin(), tally.ms.end());
  std::size_t count = tally.ms.size();
  if (count == 0 && tally.failed == 0)
    return;
  std::printf("%s %zu %.0f %.1f %.1f %.1f %ld %ld\n", kind, count,
              static_cast<double>(count) / seconds, percentile(tally.ms, 0.50),
              percentile(tally.ms, 0.99), count ? tally.ms.back() : 0.0, tally.failed, tally.busy);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr,
                 "usage: load_client PORT API_KEY EMAIL PASSWORD CLIENTS REQUESTS SIGN_IN_EVERY\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const std::string key = argv[2], email = argv[3], password = argv[4];
  const int clients = std::atoi(argv[5]), requests = std::atoi(argv[6]);
  const int sign_in_every = std::atoi(argv[7]);

  const std::string read =
      "GET /credits HTTP/1.1\r\nHost: 127.0.0.1\r\nX-API-Key: " + key + "\r\n\r\n";
  const std::string body = "{\"email\":\"" + email + "\",\"password\":\"" + password + "\"}";
  const std::string sign_in =
      "POST /login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
      "Content-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body;

  std::mutex mutex;
  Tally reads, sign_ins;
  std::barrier start(clients + 1);
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      Tally my_reads, my_sign_ins;
      Connection connection(port);
      start.arrive_and_wait();
      for (int i = 0; i < requests; ++i) {
        const bool signs_in = sign_in_every > 0 && (i + c) % sign_in_every == 0;
        Tally& tally = signs_in ? my_sign_ins : my_reads;
        Answer answer;
        auto began = Clock::now();
        bool answered = connection.exchange(signs_in ? sign_in : read, answer);
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
        if (!answered || (answer.status != 200 && !(answer.status == 503 && answer.retry_after))) {
          ++tally.failed;
          continue;
        }
        if (answer.status == 503)
          ++tally.busy;
        else
          tally.ms.push_back(ms);
      }
      std::lock_guard lock(mutex);
      reads.ms.insert(reads.ms.end(), my_reads.ms.begin(), my_reads.ms.end());
      reads.failed += my_reads.failed;
      reads.busy += my_reads.busy;
      sign_ins.ms.insert(sign_ins.ms.end(), my_sign_ins.ms.begin(), my_sign_ins.ms.end());
      sign_ins.failed += my_sign_ins.failed;
      sign_ins.busy += my_sign_ins.busy;
    });
  }
  start.arrive_and_wait();
  auto began = Clock::now();
  for (auto& thread : threads)
    thread.join();
  double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  Tally all;
  all.ms = reads.ms;
  all.ms.insert(all.ms.end(), sign_ins.ms.begin(), sign_ins.ms.end());
  all.failed = reads.failed + sign_ins.failed;
  all.busy = reads.busy + sign_ins.busy;
  report("all", all, seconds);
  report("reads", reads, seconds);
  report("sign-ins", sign_ins, seconds);
  return all.failed == 0 ? 0 : 1;
}

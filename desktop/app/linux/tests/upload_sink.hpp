#pragma once
// A stand-in for the deck service's upload endpoint on 127.0.0.1: it records what each
// multipart request carried (the parts in order, the key header, the file's size and a
// checksum rather than its bytes, so large files stay out of memory) and answers with a
// chosen status and body. It can hold a request before reading its body (a service that
// stops taking the upload) or after it (a service still working on it).
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantiro::desktop::testing {

struct ReceivedPart {
  std::string name;
  std::string filename;
  std::string content_type;
  std::string value;  // the bytes of a small part (up to kKeptBytes)
  std::uint64_t size = 0;
  std::uint64_t checksum = 1469598103934665603ull;  // FNV-1a over every byte

  static constexpr std::size_t kKeptBytes = 1 << 16;
  bool operator==(const ReceivedPart&) const = default;
};

// FNV-1a, the checksum ReceivedPart keeps.
inline std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash = 1469598103934665603ull) {
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

struct ReceivedRequest {
  std::string api_key;
  std::string expect;
  std::vector<ReceivedPart> parts;
  bool complete = false;  // the whole body was read
};

class UploadSink {
 public:
  enum class Hold { kNone, kBeforeBody, kAfterBody };

  explicit UploadSink(Hold hold = Hold::kNone, int status = 200, std::string answer = "deck")
      : hold_(hold), status_(status), answer_(std::move(answer)) {
    server_.Post("/ai/video-to-pptx",
                 [this](const httplib::Request& request, httplib::Response& response,
                        const httplib::ContentReader& read) { handle(request, response, read); });
    // What a page would send to an origin allowlisted for it (tests of a real view).
    server_.Options(".*", [](const httplib::Request&, httplib::Response& response) {
      response.set_header("Access-Control-Allow-Origin", "*");
      response.set_header("Access-Control-Allow-Headers", "*");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running())
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~UploadSink() {
    release();
    server_.stop();
    thread_.join();
  }
  UploadSink(const UploadSink&) = delete;
  UploadSink& operator=(const UploadSink&) = delete;

  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string url() const { return base_url() + "/ai/video-to-pptx"; }

  // Lets a held request go on.
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

  // Waits until `count` requests have ended (read or dropped), at most `bound`.
  std::vector<ReceivedRequest> requests(std::size_t count = 1,
                                        std::chrono::seconds bound = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, bound, [&] { return received_.size() >= count; });
    return received_;
  }

  // True once a request is being held.
  bool holding() {
    std::lock_guard lock(mutex_);
    return holding_;
  }

 private:
  void wait_for_release() {
    std::unique_lock lock(mutex_);
    holding_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(60), [this] { return released_; });
  }

  void handle(const httplib::Request& request, httplib::Response& response,
              const httplib::ContentReader& read) {
    ReceivedRequest got;
    got.api_key = request.get_header_value("X-API-Key");
    got.expect = request.get_header_value("Expect");
    if (hold_ == Hold::kBeforeBody)
      wait_for_release();
    got.complete = read(
        [&](const httplib::MultipartFormData& header) {
          got.parts.push_back({header.name, header.filename, header.content_type, {}, 0});
          return true;
        },
        [&](const char* data, std::size_t length) {
          ReceivedPart& part = got.parts.back();
          const std::string_view bytes(data, length);
          if (part.value.size() < ReceivedPart::kKeptBytes)
            part.value.append(bytes.substr(0, ReceivedPart::kKeptBytes - part.value.size()));
          part.size += length;
          part.checksum = fnv1a(bytes, part.checksum);
          return true;
        });
    {
      std::lock_guard lock(mutex_);
      received_.push_back(got);
      changed_.notify_all();
    }
    if (hold_ == Hold::kAfterBody)
      wait_for_release();
    response.status = status_;
    response.set_content(answer_, "application/octet-stream");
  }

  Hold hold_;
  int status_;
  std::string answer_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
  bool holding_ = false;
  std::vector<ReceivedRequest> received_;
};

}  // namespace vantiro::desktop::testing

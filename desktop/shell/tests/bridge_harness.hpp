#pragma once
// Drives a Bridge as the transport would: a main-thread task queue standing in for the
// GLib main loop, and a call helper that waits for the one answer.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/bridge.hpp"

namespace vantiro::desktop::testing {

class MainQueue {
 public:
  Dispatch dispatcher() {
    return [this](std::function<void()> task) {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
      wake_.notify_all();
    };
  }

  // Runs queued tasks on the calling thread until `done` holds.
  void run_until(const std::function<bool()>& done) {
    while (!done()) {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return !tasks_.empty(); });
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
};

struct Answer {
  int status = 0;
  std::string content_type;
  std::string body;  // in-memory body, or the streamed answer's content
  bool streamed = false;
  std::vector<std::size_t> pieces;  // the streamed answer's pieces as the sink took them
  std::thread::id thread;           // where the answer was handed back
  std::vector<IpcHeader> headers = {};

  nlohmann::json json() const { return nlohmann::json::parse(body); }
  // The value of the answer's extra header `name`; nullopt when it has none.
  std::optional<std::string> header(const std::string& name) const {
    for (const auto& h : headers) {
      if (h.name == name)
        return h.value;
    }
    return std::nullopt;
  }
};

inline Answer call(Bridge& bridge, MainQueue& queue, const std::string& route,
                   const std::string& body = "", std::map<std::string, std::string> query = {}) {
  std::optional<Answer> answer;
  bridge.handle({route, std::move(query), body}, [&answer](IpcResponse response) {
    Answer a{response.status, response.content_type, "", false, {}, std::this_thread::get_id(),
             response.headers};
    if (auto* text = std::get_if<std::string>(&response.body)) {
      a.body = *text;
    } else {
      // As the transport would, piece by piece.
      const auto& stream = std::get<StreamBody>(response.body);
      const Status produced = stream.produce([&a](std::string_view piece) {
        a.body.append(piece);
        a.pieces.push_back(piece.size());
        return true;
      });
      EXPECT_TRUE(produced.ok()) << produced.error();
      a.streamed = true;
      if (stream.size != kUnsizedStream) {
        EXPECT_EQ(stream.size, a.body.size());
      }
    }
    EXPECT_FALSE(answer.has_value()) << "answered twice";
    answer = std::move(a);
  });
  queue.run_until([&answer] { return answer.has_value(); });
  return *answer;
}

inline std::string all_byte_values() {
  std::string bytes;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 256; ++i)
      bytes.push_back(static_cast<char>(i));
  }
  return bytes;
}

}  // namespace vantiro::desktop::testing

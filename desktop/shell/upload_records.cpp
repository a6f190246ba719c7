#include "shell/upload_records.hpp"

#include <nlohmann/json.hpp>

namespace vantiro::desktop {

namespace upload_records {

std::string record(char kind, std::string_view payload) {
  const auto length = static_cast<std::uint32_t>(payload.size());
  std::string out;
  out.reserve(5 + payload.size());
  out.push_back(kind);
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<char>((length >> shift) & 0xFF));
  out.append(payload);
  return out;
}

}  // namespace upload_records

namespace {
// An answer's body goes out in records of at most this size (the transfer's pieces are
// smaller; the bound keeps the 4-byte length honest).
constexpr std::size_t kMaxBytesRecord = 1 << 20;
}  // namespace

UploadRecordWriter::UploadRecordWriter(const ChunkSink& sink, std::uint64_t progress_step,
                                       std::chrono::milliseconds keepalive)
    : sink_(sink),
      progress_step_(progress_step),
      keepalive_(keepalive),
      last_record_(std::chrono::steady_clock::now()) {}

bool UploadRecordWriter::put(char kind, std::string_view payload) {
  last_record_ = std::chrono::steady_clock::now();
  return sink_(upload_records::record(kind, payload));
}

bool UploadRecordWriter::sending(std::uint64_t sent, std::uint64_t total) {
  if (sent <= reported_)
    return waiting();
  // A slow upload still shows it moves at least once a second: the page counts a
  // minute without progress as a stall.
  const bool due = sent - reported_ >= progress_step_ || sent >= total ||
                   std::chrono::steady_clock::now() - last_record_ >= keepalive_;
  if (!due)
    return true;
  reported_ = sent;
  return put(upload_records::kSending,
             nlohmann::ordered_json{{"sent", sent}, {"total", total}}.dump());
}

bool UploadRecordWriter::sent() {
  if (sent_reported_)
    return waiting();
  sent_reported_ = true;
  return put(upload_records::kSent, {});
}

bool UploadRecordWriter::answer_began(int status, std::optional<std::uint64_t> length) {
  nlohmann::ordered_json head{{"status", status}, {"length", nullptr}};
  if (length)
    head["length"] = *length;
  return put(upload_records::kAnswer, head.dump());
}

bool UploadRecordWriter::answer_bytes(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::string_view piece = bytes.substr(0, kMaxBytesRecord);
    if (!put(upload_records::kBytes, piece))
      return false;
    bytes.remove_prefix(piece.size());
  }
  return true;
}

bool UploadRecordWriter::waiting() {
  if (std::chrono::steady_clock::now() - last_record_ < keepalive_)
    return true;
  return put(upload_records::kWaiting, {});
}

bool UploadRecordWriter::end() {
  return put(upload_records::kEnd, {});
}

bool UploadRecordWriter::failed(const std::string& text) {
  // A library's text need not be UTF-8; what is not goes out replaced.
  return put(upload_records::kFailed,
             nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace vantiro::desktop

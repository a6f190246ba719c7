#pragma once
// How an upload's progress and answer reach the page: one streamed bridge answer made of
// records, each a kind byte, the payload's length (4 bytes, big-endian) and the payload.
// The page reads them as they come (desktop/interface/src/platform/diskUpload.ts), so
// progress, the service's status and its bytes arrive in one stream, and the page ends
// the upload by dropping that stream.
//
//   'p' {"sent": n, "total": n}   request bytes gone out (not every block: see below)
//   's' (empty)                   the whole request has gone out
//   'h' {"status": n, "length": n|null}   the answer began
//   'b' bytes                     the next piece of the answer's body
//   'k' (empty)                   nothing moved; lets the desktop notice a page that left
//   'e' (empty)                   the answer is complete
//   'f' "text"                    the transfer failed (a JSON string)
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/ipc_message.hpp"
#include "shell/service_upload.hpp"

namespace vantiro::desktop {

namespace upload_records {
inline constexpr char kSending = 'p';
inline constexpr char kSent = 's';
inline constexpr char kAnswer = 'h';
inline constexpr char kBytes = 'b';
inline constexpr char kWaiting = 'k';
inline constexpr char kEnd = 'e';
inline constexpr char kFailed = 'f';

std::string record(char kind, std::string_view payload);
}  // namespace upload_records

// Turns an upload's events into records on a streamed answer. Progress goes out once per
// `progress_step` bytes, at the last byte, and after `keepalive` without a record when
// some byte moved; a pause, at most once per `keepalive`.
class UploadRecordWriter final : public UploadEvents {
 public:
  explicit UploadRecordWriter(const ChunkSink& sink, std::uint64_t progress_step = 256 * 1024,
                              std::chrono::milliseconds keepalive = std::chrono::seconds(1));

  bool sending(std::uint64_t sent, std::uint64_t total) override;
  bool sent() override;
  bool answer_began(int status, std::optional<std::uint64_t> length) override;
  bool answer_bytes(std::string_view bytes) override;
  bool waiting() override;

  // The last record: the answer is complete, or the transfer failed with `text`.
  bool end();
  bool failed(const std::string& text);

 private:
  bool put(char kind, std::string_view payload);

  const ChunkSink& sink_;
  std::uint64_t progress_step_;
  std::chrono::milliseconds keepalive_;
  std::uint64_t reported_ = 0;
  bool sent_reported_ = false;
  std::chrono::steady_clock::time_point last_record_;
};

}  // namespace vantiro::desktop

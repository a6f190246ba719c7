// POST /ai/video-to-pptx and POST /ai/pptx-to-images.
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>

#include "deck/deck_builder.hpp"
#include "deck_check/zip_guard.hpp"
#include "http/http_util.hpp"
#include "http/multipart_upload.hpp"
#include "http/routes.hpp"
#include "util/log.hpp"
#include "util/whole_number.hpp"
#include "vantiro/unique_fd.hpp"

namespace vantiro::service {
// Takes an uploaded file and answers with what is made from it: a recording becomes a deck, a deck
// becomes a zip of pictures. Both handlers check the user, let receive_upload stream the body to
// disk, check the form's fields, and only then start the costly work on form->file. The form owns
// the folder that file lies in, so it has to live until the work is done. The deck is sent from
// memory, the zip from an open file after the handler has returned.
void add_deck_routes(httplib::Server& server, ServiceParts& parts) {
  server.Post("/ai/video-to-pptx", [&parts](const httplib::Request& req, httplib::Response& res,
                                            const httplib::ContentReader& reader) {
    auto user = require_user(req, res, *parts.accounts);
    if (!user)
      return drain_body(req, reader);
    auto started = std::chrono::steady_clock::now();
    // Only the file limit is given; the other limits keep their defaults of 256 KB a field and 32
    // fields.
    auto form = receive_upload(req, res, reader, parts.upload_folder(), "file",
                               UploadLimits{parts.config.max_recording_bytes});
    if (!form)
      return answer_failure(res, form.failure());
    auto request = parse_deck_request(form->fields);
    if (!request)
      return answer_failure(res, {400, request.error()});
    auto received_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    // The shift rounds down to whole KiB: 5,000,000 bytes are logged as 4882.
    log_line("video-to-pptx: user " + user->id + ", " + std::to_string(form->file_bytes >> 10) +
             " KiB received in " + std::to_string(received_ms.count()) + " ms");
    const Failure stopping{503,
                           "The service is stopping. Send the recording again once it is back."};
    auto stop = parts.stopping.get_token();
    // The wait for a slot takes the stop token, so a waiting request can end when the service
    // stops; no slot is answered as stopping. The slot stays in scope until the handler returns,
    // over the whole generation.
    auto slot = parts.generation_slots->acquire(stop);
    if (!slot)
      return answer_failure(res, stopping);
    auto deck = generate_deck(
        form->file, *request,
        DeckEngines{parts.config.ocr_worker, parts.upload_folder(), parts.config.speech_worker,
                    parts.config.transcriber_url, parts.generation_slots.get()},
        stop);
    // A failure after a stop request is put down to the stop, and the client is told to send
    // again; otherwise the recording itself gets the 422.
    if (!deck)
      return answer_failure(res, stop.stop_requested() ? stopping : Failure{422, deck.error()});
    log_line("video-to-pptx: " + std::to_string(deck->slide_count) + " slides, " +
             std::to_string(deck->screen_count) + " screens");
    res.status = 200;
    res.set_header("Content-Disposition", "attachment; filename=\"slides.pptx\"");
    res.set_content(std::move(deck->pptx), kPptxType);
  });

  server.Post("/ai/pptx-to-images", [&parts](const httplib::Request& req, httplib::Response& res,
                                             const httplib::ContentReader& reader) {
    auto user = require_user(req, res, *parts.accounts);
    if (!user)
      return drain_body(req, reader);
    auto form = receive_upload(req, res, reader, parts.upload_folder(), "file",
                               UploadLimits{parts.config.max_deck_bytes});
    if (!form)
      return answer_failure(res, form.failure());
    int dpi = 150;
    if (auto it = form->fields.find("dpi"); it != form->fields.end()) {
      // Without the field dpi stays 150. Text that is no whole number, 29 and 301 all get the 400,
      // so the cast below cannot lose anything.
      auto asked = parse_whole_number(it->second);
      if (!asked || *asked < 30 || *asked > 300)
        return answer_failure(res, {400, "dpi must be a whole number from 30 to 300."});
      dpi = static_cast<int>(*asked);
    }
    if (auto st = check_pptx(form->file); !st)
      return answer_failure(res, {422, st.error()});
    auto zip = parts.renderer->render_to_zip(form->file, dpi);
    if (!zip)
      return answer_failure(res, {422, zip.error()});
    // Shared, because the content provider is kept in a std::function, which must be copyable, and
    // needs the descriptor open after this handler has returned.
    auto fd = std::make_shared<UniqueFd>(
        retry_eintr([&] { return ::open(zip->file.c_str(), O_RDONLY | O_CLOEXEC); }));
    if (!fd->valid())
      return answer_failure(res, internal_failure("read the pictures", errno_text(errno)));
    // Sent from the file; the scratch folder goes when the answer is done.
    res.status = 200;
    // The library calls the provider again with a growing offset until all bytes are sent: 200,000
    // bytes go as three chunks of 65,536 and one of 3,392.
    res.set_content_provider(
        static_cast<size_t>(zip->bytes), "application/zip",
        [fd, folder = zip->folder](size_t offset, size_t length, httplib::DataSink& sink) {
          char chunk[64 * 1024];
          ssize_t n = retry_eintr([&] {
            return ::pread(fd->get(), chunk, std::min(length, sizeof chunk),
                           static_cast<off_t>(offset));
          });
          // Zero means the file ended before the announced size; false breaks off the answer,
          // since its length can no longer be changed.
          if (n <= 0)
            return false;
          return sink.write(chunk, static_cast<size_t>(n));
        });
  });
}

}  // namespace vantiro::service

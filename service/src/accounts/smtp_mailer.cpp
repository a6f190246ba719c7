/*
 * Sends mail through an SMTP server with libcurl, and vets the two inputs that needs: the server
 * URL and the credentials file. check_smtp_url and read_smtp_credentials run before a mailer
 * exists; their results meet in one SmtpSettings, which the mailer keeps unchanged. Each send
 * builds a fresh libcurl handle from those settings, composes the message and lets libcurl pull it
 * through read_upload. Failures come back as error texts rather than exceptions thrown here.
 */
#include "accounts/smtp_mailer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>

#include <curl/curl.h>

#include "util/files.hpp"
#include "vantiro/unique_fd.hpp"

namespace vantiro::service {
namespace {

struct CurlCleanup {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The message, handed to libcurl piece by piece.
struct Upload {
  std::string_view rest;
};

// libcurl calls this until it returns 0, which marks the end of the message. With room for 16
// bytes and 20 left, it returns 16, then 4, then 0.
size_t read_upload(char* buffer, size_t size, size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  size_t n = std::min(size * count, upload->rest.size());
  std::memcpy(buffer, upload->rest.data(), n);
  upload->rest.remove_prefix(n);
  return n;
}

}  // namespace

Status check_smtp_url(const std::string& url) {
  std::string_view rest = url;
  if (rest.starts_with("smtp://"))
    rest.remove_prefix(7);
  else if (rest.starts_with("smtps://"))
    rest.remove_prefix(8);
  else
    return make_error("--smtp needs an smtp:// or smtps:// URL");
  if (rest.ends_with("/"))
    rest.remove_suffix(1);
  if (rest.empty())
    return make_error("--smtp needs a server name");
  // The loop below would refuse '@' as well; testing it first gives the user the message that says
  // where credentials go.
  if (rest.find('@') != std::string_view::npos)
    return make_error(
        "--smtp takes no user name or password: put them in the file --smtp-credentials names");
  for (char c : rest) {
    bool allowed = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' ||
                   c == ':' || c == '[' || c == ']';
    if (!allowed)
      return make_error("--smtp takes smtp://host:port only");
  }
  return {};
}

// Leaves url empty: the caller fills it in before handing the settings to SmtpMailer.
Result<SmtpSettings> read_smtp_credentials(const std::filesystem::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0)
    return make_error("cannot read the SMTP credentials " + file.string() + ": " +
                      errno_text(errno));
  if (!S_ISREG(st.st_mode))
    return make_error("the SMTP credentials " + file.string() + " are not a file");
  // Any permission bit for group or others refuses the file: 0640 & 077 is 040, while 0600 gives
  // 0.
  if ((st.st_mode & 077) != 0)
    return make_error("the SMTP credentials " + file.string() +
                      " can be read by others: make the file the owner's alone (chmod 600)");
  auto text = read_file(file, 64 * 1024);
  if (!text)
    return make_error("cannot read the SMTP credentials " + file.string());
  auto first_end = text->find('\n');
  SmtpSettings settings;
  settings.user = text->substr(0, first_end);
  // Without a line break there is no second line, so the password stays empty and the check at the
  // end refuses the file. Lines after the second are ignored.
  if (first_end != std::string::npos) {
    settings.password = text->substr(first_end + 1);
    settings.password = settings.password.substr(0, settings.password.find('\n'));
  }
  // Files saved with CRLF line ends leave a '\r' on each field, which the server would take as
  // part of the name or password.
  for (auto* field : {&settings.user, &settings.password}) {
    if (!field->empty() && field->back() == '\r')
      field->pop_back();
  }
  if (settings.user.empty() || settings.password.empty())
    return make_error("the SMTP credentials " + file.string() +
                      " need the user name on the first line and the password on the second");
  return settings;
}

SmtpMailer::SmtpMailer(SmtpSettings settings) : settings_(std::move(settings)) {
  static std::once_flag once;
  // curl_global_init sets up state for the whole process, so it runs once however many mailers are
  // made, and before any handle exists.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Result<std::string> SmtpMailer::send(const std::string& to, const std::string& subject,
                                     const std::string& body) {
  std::unique_ptr<CURL, CurlCleanup> curl(curl_easy_init());
  if (!curl)
    return make_error("mail: libcurl could not start");
  std::string message = compose_message(to, subject, body);
  // Upload only views the message, and libcurl keeps just the pointers to it and to the recipient
  // list: all three must outlive curl_easy_perform.
  Upload upload{message};
  std::string sender = std::string("<") + kMailSender + ">";
  std::string recipient = "<" + to + ">";
  std::unique_ptr<curl_slist, ListFree> recipients(curl_slist_append(nullptr, recipient.c_str()));
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, settings_.url.c_str());
  curl_easy_setopt(h, CURLOPT_MAIL_FROM, sender.c_str());
  curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());
  curl_easy_setopt(h, CURLOPT_READFUNCTION, read_upload);
  curl_easy_setopt(h, CURLOPT_READDATA, &upload);
  // Makes libcurl send a message, with its text taken from the read callback.
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
  // Threads of the server send mail: no signals, and a bound on a server that hangs.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 10L);
  // Bounds the whole transfer, connecting included; send blocks its thread meanwhile.
  curl_easy_setopt(h, CURLOPT_TIMEOUT, 30L);
  if (!settings_.user.empty()) {
    curl_easy_setopt(h, CURLOPT_USERNAME, settings_.user.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, settings_.password.c_str());
    curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  }
  // Starts empty because libcurl may fail without writing a text; the general one for the code is
  // used then.
  char detail[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
  CURLcode rc = curl_easy_perform(h);
  if (rc != CURLE_OK) {
    // libcurl's texts name the server and the step, never the credentials.
    std::string reason = detail[0] != 0 ? detail : curl_easy_strerror(rc);
    return make_error("mail to " + settings_.url + " failed: " + reason);
  }
  return "sent to " + settings_.url;
}

}  // namespace vantiro::service

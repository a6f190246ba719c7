/*
 * Connects a user's account to a provider by consent in the browser, and turns what the user picks
 * or pastes into the source of a job. Starting a connection stores a short-lived state; the
 * consent page looks it up, and allowing or denying deletes it. Connections live in the database,
 * while recordings are read afresh from the provider's folder at every call. Resolving a choice
 * tries that listing first, then a path inside the folder, then a loopback link, and refuses the
 * rest. Database work is done under the store lock.
 */
#include "jobs/providers.hpp"

#include <sys/stat.h>
#include <algorithm>
#include <ctime>

#include "util/crypto.hpp"
#include "util/files.hpp"
#include "util/html.hpp"
#include "util/whole_number.hpp"

namespace vantiro::service {

namespace fs = std::filesystem;

namespace {

// Ten minutes from the start of a connection to the decision on the consent page.
constexpr std::int64_t kStateLifetimeSeconds = 600;
// Compared with a lower-cased extension, so entries must be in lower case and begin with the dot.
const std::vector<std::string> kVideoExtensions = {".mp4", ".m4v", ".mov", ".mkv", ".webm"};

std::int64_t now_seconds() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char can hold for bytes above 127.
std::string lower(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Decodes only a percent sign followed by two hex digits and copies anything else unchanged, so
// "a%20b" becomes "a b" while "100%" and "%zz" stay as they are. A plus sign is not turned into a
// space.
std::string percent_decode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      // std::stoi cannot throw here, as both characters were just checked to be hex digits. The
      // loop's own step moves past the third character.
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Makes a title of a file name: "Weekly_sync.mp4" becomes "Weekly sync". Only the last extension
// is dropped, the result is cut to 200 bytes, and an empty name gives "Meeting".
std::string stem_topic(const std::string& name) {
  std::string topic = fs::path(name).stem().string();
  std::replace(topic.begin(), topic.end(), '_', ' ');
  return topic.empty() ? "Meeting" : topic.substr(0, 200);
}

}  // namespace

// Splits the link into host, port and path and returns nothing unless the host is one of three
// spellings of this computer. No name is looked up; the host is compared as text.
std::optional<LoopbackUrl> parse_loopback_http(const std::string& url) {
  const std::string scheme = "http://";
  if (lower(url.substr(0, scheme.size())) != scheme)
    return std::nullopt;
  std::string rest = url.substr(scheme.size());
  // Without any of these characters find_first_of returns npos, and the minimum turns that into
  // the whole length.
  size_t authority_end = std::min(rest.find_first_of("/?#"), rest.size());
  std::string authority = rest.substr(0, authority_end);
  if (authority.find('@') != std::string::npos)
    return std::nullopt;  // no user info tricks
  LoopbackUrl parts;
  std::string port_text;
  // An IPv6 address contains colons itself, so it must stand in brackets for the port to be found:
  // "[::1]:8080" gives the host "::1" and the port text "8080".
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string::npos)
      return std::nullopt;
    parts.host = authority.substr(1, close - 1);
    std::string after = authority.substr(close + 1);
    // After the bracket only a port may follow, so "[::1]x" is refused.
    if (!after.empty() && after.front() != ':')
      return std::nullopt;
    port_text = after.empty() ? "" : after.substr(1);
  } else {
    // Cuts at the first colon, so an IPv6 address without brackets leaves an empty host, which the
    // check below refuses.
    auto colon = authority.find(':');
    parts.host = authority.substr(0, colon);
    port_text = colon == std::string::npos ? "" : authority.substr(colon + 1);
  }
  parts.host = lower(parts.host);
  if (parts.host != "127.0.0.1" && parts.host != "::1" && parts.host != "localhost")
    return std::nullopt;
  // The second test sends "localhost:" through the number check too, although its port text is
  // empty. back() has a character to read, since an empty authority was refused with its empty
  // host. With no port at all, LoopbackUrl keeps its default.
  if (!port_text.empty() || authority.back() == ':') {
    // The whole text is the number: a suffix, or a number past 65535 that would wrap into
    // another port when narrowed, names no port of this computer.
    auto port = parse_whole_number(port_text);
    if (!port || *port < 1 || *port > 65535)
      return std::nullopt;
    parts.port = static_cast<int>(*port);
  }
  parts.path = rest.substr(authority_end);
  if (parts.path.empty() || parts.path.front() != '/')
    parts.path.insert(0, "/");
  return parts;
}

// Returns the address of the consent page with the state in it. The database keeps only the
// state's digest, so the later steps hash what they receive to find the row.
Outcome<std::string> Providers::authorize_init(const User& user, const std::string& provider) {
  std::string state = random_token(24);
  auto lock = db_.lock();
  // Housekeeping only, so its result is ignored: the lookups test expires_at themselves and do not
  // match an expired row that stays behind.
  Statement clean(db_, "DELETE FROM authorize_states WHERE expires_at <= ?");
  clean.bind(1, now_seconds());
  (void)clean.run();
  Statement insert(db_,
                   "INSERT INTO authorize_states (digest, user_id, provider, expires_at) "
                   "VALUES (?, ?, ?, ?)");
  insert.bind(1, secret_digest(state)).bind(2, user.id).bind(3, provider);
  insert.bind(4, now_seconds() + kStateLifetimeSeconds);
  if (auto st = insert.run(); !st)
    return internal_failure("start the connection", st.error());
  return base_url_ + "/integrations/" + provider + "/authorize?state=" + state;
}

// Only reads the state, so the page can be reloaded until the state expires or a decision deletes
// it. The lock is given back before the page is put together.
Outcome<std::string> Providers::consent_page(const std::string& provider,
                                             const std::string& state) {
  std::string email;
  {
    auto lock = db_.lock();
    Statement find(db_,
                   "SELECT users.email FROM authorize_states JOIN users ON users.id = "
                   "authorize_states.user_id WHERE digest = ? AND provider = ? AND expires_at > ?");
    find.bind(1, secret_digest(state)).bind(2, provider).bind(3, now_seconds());
    auto row = find.step();
    if (!row || !*row)
      return Failure{400,
                     "This connection link is invalid or has expired. Start again from Vantiro."};
    email = find.text(0);
  }
  std::string name = html_escape(display_name(provider));
  std::string folder_text = html_escape(folder(provider).string());
  std::string action = "/integrations/" + provider + "/authorize";
  // Goes back as a hidden field of the form, so that the posted decision names the same connection
  // request.
  std::string escaped_state = html_escape(state);
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Connect " + name +
         " to Vantiro</title><style>body{font-family:system-ui,sans-serif;background:#0f172a;"
         "color:#e2e8f0;display:flex;justify-content:center;padding-top:10vh}main{background:"
         "#1e293b;padding:2rem;border-radius:12px;max-width:32rem}button{font-size:1rem;padding:"
         ".6rem 1.4rem;border-radius:8px;border:0;margin-right:.6rem;cursor:pointer}.allow{"
         "background:#3b82f6;color:white}code{color:#93c5fd}</style></head><body><main><h1>"
         "Connect " +
         name +
         "</h1><p>Vantiro's local service runs on this computer and cannot "
         "reach " +
         name + " itself. If you allow it, the account <b>" + html_escape(email) +
         "</b> will be connected to the recordings you place in <code>" + folder_text +
         "</code>, and decks will be made from them on this computer.</p>"
         "<form method=\"post\" action=\"" +
         action +
         "\"><input type=\"hidden\" name=\"state\" "
         "value=\"" +
         escaped_state +
         "\"><button class=\"allow\" name=\"decision\" value=\"allow\">"
         "Allow</button><button name=\"decision\" value=\"deny\">Deny</button></form></main>"
         "</body></html>";
}

// Reads who the state belongs to, then deletes it and records the connection in one transaction.
// The account comes from the stored row, not from the caller, so whoever started the connection is
// the one connected.
Outcome<std::string> Providers::allow(const std::string& provider, const std::string& state) {
  auto lock = db_.lock();
  std::string digest = secret_digest(state);
  std::string user_id, email;
  {
    // Finished before the transaction below starts; the store lock keeps out the other
    // requests of this instance, the burn below those of other instances.
    Statement find(db_,
                   "SELECT authorize_states.user_id, users.email FROM authorize_states JOIN users "
                   "ON users.id = authorize_states.user_id WHERE digest = ? AND provider = ? AND "
                   "expires_at > ?");
    find.bind(1, digest).bind(2, provider).bind(3, now_seconds());
    auto row = find.step();
    if (!row)
      return internal_failure("connect", row.error());
    if (!*row)
      return Failure{400,
                     "This connection link is invalid or has expired. Start again from Vantiro."};
    user_id = find.text(0);
    email = find.text(1);
  }
  // The state works once.
  Statement burn(db_, "DELETE FROM authorize_states WHERE digest = ?");
  burn.bind(1, digest);
  // Connecting again after a disconnect reuses the row: it sets connected back to 1 and takes over
  // the account's present email.
  Statement upsert(
      db_,
      "INSERT INTO connections (user_id, provider, connected, email) VALUES (?, ?, 1, ?)"
      " ON CONFLICT (user_id, provider) DO UPDATE SET connected = 1, email = excluded.email");
  upsert.bind(1, user_id).bind(2, provider).bind(3, email);
  // Both or neither: a used state must not leave the provider unconnected.
  if (auto st = db_.begin_write(); !st)
    return internal_failure("connect", st.error());
  Status burned = burn.run();
  // Another instance on the same database used the state since it was read here.
  if (burned && burn.changes() == 0) {
    (void)db_.exec("ROLLBACK");
    return Failure{400,
                   "This connection link is invalid or has expired. Start again from Vantiro."};
  }
  // A failed delete is carried over as the result, so the branch below rolls back and reports for
  // both statements.
  Status connected = burned ? upsert.run() : burned;
  if (!connected) {
    (void)db_.exec("ROLLBACK");
    return internal_failure("connect", connected.error());
  }
  if (auto st = db_.exec("COMMIT"); !st)
    return internal_failure("connect", st.error());
  return "vantiro://" + provider + "-connected";
}

// Deletes the state without touching the connections, so a provider that was connected before
// stays connected. A state that is unknown or already used changes nothing.
void Providers::deny(const std::string& state) {
  auto lock = db_.lock();
  Statement burn(db_, "DELETE FROM authorize_states WHERE digest = ?");
  burn.bind(1, secret_digest(state));
  (void)burn.run();
}

// A user who never connected and one who disconnected get the same answer, a default
// ProviderStatus without the stored email.
Outcome<ProviderStatus> Providers::status(const User& user, const std::string& provider) {
  auto lock = db_.lock();
  Statement find(db_,
                 "SELECT connected, email FROM connections WHERE user_id = ? AND provider = ?");
  find.bind(1, user.id).bind(2, provider);
  auto row = find.step();
  if (!row)
    return internal_failure("read the connection", row.error());
  if (!*row || find.integer(0) == 0)
    return ProviderStatus{};
  return ProviderStatus{true, find.text(1)};
}

// Keeps the row and only clears the flag, which status tests. Disconnecting a provider that was
// never connected matches no row and still succeeds.
Outcome<Done> Providers::disconnect(const User& user, const std::string& provider) {
  auto lock = db_.lock();
  Statement update(db_, "UPDATE connections SET connected = 0 WHERE user_id = ? AND provider = ?");
  update.bind(1, user.id).bind(2, provider);
  if (auto st = update.run(); !st)
    return internal_failure("disconnect", st.error());
  return Done{};
}

// Lists the videos directly inside the provider's folder, newest first; subfolders are not
// searched.
std::vector<ProviderRecording> Providers::recordings(const std::string& provider) const {
  std::vector<ProviderRecording> out;
  std::error_code ec;
  fs::path base = folder(provider);
  // With the error code, a folder that is missing or cannot be opened gives an empty listing
  // instead of an exception.
  for (const auto& entry : fs::directory_iterator(base, ec)) {
    // Regular files only: a symbolic link could point anywhere on the machine.
    std::error_code type_ec;
    // The second test is needed because is_regular_file follows a link and is true for a link to a
    // regular file.
    if (!entry.is_regular_file(type_ec) || entry.is_symlink(type_ec))
      continue;
    std::string name = entry.path().filename().string();
    if (name.empty() || name.front() == '.')
      continue;
    // Lower-cased for the comparison only, so "Call.MP4" is listed under its own name.
    std::string extension = lower(entry.path().extension().string());
    if (std::find(kVideoExtensions.begin(), kVideoExtensions.end(), extension) ==
        kVideoExtensions.end())
      continue;
    struct stat st {};
    // The file may have gone since the folder was read; it is then left out and the rest is still
    // listed.
    if (::stat(entry.path().c_str(), &st) != 0)
      continue;
    ProviderRecording recording;
    // The id is derived from the name, so it stays the same across restarts and listings.
    recording.id = secret_digest(provider + "/" + name).substr(0, 32);
    recording.name = name;
    recording.web_url = base_url_ + "/integrations/" + provider + "/recordings/" + recording.id;
    recording.size_bytes = static_cast<std::uintmax_t>(st.st_size);
    // This is the time of the last modification, so a file that is edited moves up in the listing.
    recording.created_at = utc_timestamp(static_cast<long long>(st.st_mtime));
    recording.path = entry.path();
    out.push_back(std::move(recording));
  }
  // Directory order is unspecified, so equal times are settled by name, which is unique within a
  // folder. The order is then the same at every call.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return a.created_at != b.created_at ? a.created_at > b.created_at : a.name < b.name;
  });
  return out;
}

// Fills either the path or the link of the JobSource, not both, with a topic made from the file
// name.
Outcome<JobSource> Providers::resolve(const std::string& provider, const std::string& link,
                                      const std::string& item_id) const {
  if (link.size() > 4096 || item_id.size() > 256)
    return Failure{400, "The link is too long."};
  auto listed = recordings(provider);
  for (const auto& recording : listed) {
    // An item id takes precedence: when one is given the link is not looked at. Without one, the
    // link may be the listing's whole web_url or just the id.
    if ((!item_id.empty() && recording.id == item_id) ||
        (item_id.empty() && (link == recording.web_url || link == recording.id)))
      return JobSource{stem_topic(recording.name), recording.path, ""};
  }
  // A given id that matched nothing ends here, so a stale choice does not fall back to whatever
  // the link says.
  if (!item_id.empty())
    return Failure{404, "That recording is no longer in the folder."};
  if (link.empty())
    return Failure{400, "Paste the recording link or item ID."};

  // A file inside the provider folder, named by path or file:// link.
  std::string path_text = link;
  if (lower(link.substr(0, 7)) == "file://")
    path_text = percent_decode(link.substr(7));
  if (!path_text.empty() && path_text.front() == '/') {
    if (!is_inside(folder(provider), path_text))
      return Failure{403, "Only recordings inside " + folder(provider).string() + " can be used."};
    // The topic comes from the name as given, but the job gets the canonical path, with links and
    // ".." resolved. fs::canonical throws when the file does not exist.
    return JobSource{stem_topic(fs::path(path_text).filename().string()), fs::canonical(path_text),
                     ""};
  }
  // Used only as a test; the job keeps the link as it was pasted.
  if (parse_loopback_http(link)) {
    std::string path_part = link.substr(0, link.find_first_of("?#"));
    std::string name = path_part.substr(path_part.find_last_of('/') + 1);
    return JobSource{stem_topic(percent_decode(name)), {}, link};
  }
  return Failure{422, "This local service cannot reach " + display_name(provider) +
                          ". Put the recording into " + folder(provider).string() +
                          " or paste an http link to a video on this computer."};
}

}  // namespace vantiro::service

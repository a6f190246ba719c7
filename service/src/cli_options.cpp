/*
 * Turns the command line into a CliOptions, holds the text for --help and works out the default
 * data folder. parse_cli checks values as it meets them and stops at the first error, so a caller
 * gets either a full set of options or one message to show. It opens no file and starts nothing:
 * an option left out keeps its default or stays empty, which the header gives a meaning for.
 */
#include "cli_options.hpp"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "accounts/smtp_mailer.hpp"
#include "store/postgres_database.hpp"
#include "talk/remote_transcriber.hpp"

namespace vantiro::service {

// The option names and the default port 8787 are repeated here by hand: a change in parse_cli or
// CliOptions needs one here too.
const ProgramHelp kServiceHelp{
    "vantiro-service",
    "[--port N] [--data DIR] [--database CONNECTION] [--smtp URL [--smtp-credentials FILE]] "
    "[--transcriber URL]",
    "The local deck service, on 127.0.0.1 only; SIGINT or SIGTERM stop it.\n"
    "  --port N           the port to listen on (8787)\n"
    "  --data DIR         the data folder ($XDG_DATA_HOME/vantiro-service)\n"
    "  --database CONNECTION\n"
    "                     keep accounts and jobs in PostgreSQL (postgresql://user@host/db)\n"
    "                     instead of SQLite in the data folder; give the password in\n"
    "                     ~/.pgpass or PGPASSFILE rather than here\n"
    "  --smtp URL         send mail through smtp://host:port or smtps://host:port instead of\n"
    "                     writing it to DIR/outbox\n"
    "  --smtp-credentials FILE\n"
    "                     the SMTP user name (first line) and password (second line)\n"
    "  --transcriber URL  an OpenAI-compatible speech server instead of the built-in\n"
    "                     recogniser\n"};

// An option given twice keeps its last value. --help and --version only set flags, so a bad
// argument after them is still an error. An option that takes a value uses the next word whatever
// it looks like, and as the last word it ends up as an unknown argument.
Result<CliOptions> parse_cli(int argc, char** argv) {
  CliOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--port" && i + 1 < argc) {
      std::string_view text = argv[++i];
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), options.port);
      // The whole word must be a number: "80x" stops at the x and is refused, "99999999999"
      // overflows int and sets ec, and "0" or "-5" fails the range.
      if (ec != std::errc() || end != text.data() + text.size() || options.port < 1 ||
          options.port > 65535)
        return make_error("--port needs a number from 1 to 65535");
    } else if (arg == "--data" && i + 1 < argc) {
      options.data_folder = argv[++i];
      // An empty folder means the default one in CliOptions, so an empty value, say from an unset
      // shell variable, is refused instead of quietly choosing it.
      if (options.data_folder.empty())
        return make_error("--data needs a folder");
    } else if (arg == "--database" && i + 1 < argc) {
      options.database = argv[++i];
      if (!is_postgres_connection_string(options.database))
        return make_error(
            "--database needs a PostgreSQL connection string (postgresql://user@host/database)");
    } else if (arg == "--smtp" && i + 1 < argc) {
      options.smtp_url = argv[++i];
      // Checked here because SmtpMailer expects a URL that has passed this check.
      if (auto checked = check_smtp_url(options.smtp_url); !checked)
        return make_error(checked.error());
    } else if (arg == "--smtp-credentials" && i + 1 < argc) {
      options.smtp_credentials = argv[++i];
      if (options.smtp_credentials.empty())
        return make_error("--smtp-credentials needs a file");
    } else if (arg == "--transcriber" && i + 1 < argc) {
      options.transcriber_url = argv[++i];
      if (auto checked = talk::parse_transcriber_url(options.transcriber_url); !checked)
        return make_error(checked.error());
    } else {
      return make_error("unknown argument: " + std::string(arg));
    }
  }
  // Waits until the loop is done, so the two options may come in either order.
  if (!options.smtp_credentials.empty() && options.smtp_url.empty())
    return make_error("--smtp-credentials needs --smtp");
  return options;
}

Result<std::filesystem::path> default_data_folder() {
  // A relative XDG_DATA_HOME is passed over in favour of HOME, as the XDG rules ask; otherwise the
  // folder would depend on where the service was started.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && xdg[0] == '/')
    return std::filesystem::path(xdg) / "vantiro-service";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".local" / "share" / "vantiro-service";
  return make_error("neither XDG_DATA_HOME nor HOME is set; use --data DIR");
}

}  // namespace vantiro::service

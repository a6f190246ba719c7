#include "shell/upload_routes.hpp"

#include <algorithm>

#include "shell/file_ops.hpp"
#include "shell/route_args.hpp"
#include "shell/upload_records.hpp"

namespace vantiro::desktop {
namespace {

using route_args::Json;

// What a file part without a type of its own is sent as (the page's forms do the same).
constexpr std::string_view kUntypedFile = "application/octet-stream";

bool has_control(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

bool token_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$&^_.+-").find(c) != std::string_view::npos;
}

// "type/subtype", nothing more (no parameters, nothing that could end the header).
bool media_type(std::string_view text) {
  const auto slash = text.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == text.size())
    return false;
  const auto token = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(), token_char);
  };
  return token(text.substr(0, slash)) && token(text.substr(slash + 1));
}

IpcResponse invalid(std::string_view key) {
  return route_args::bad("invalid argument `" + std::string(key) + "`");
}

// A field as the webview's FormData sends it, which the service has always received: every
// line break (CR, LF or CR LF) becomes CR LF.
std::string form_line_breaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      out += "\r\n";
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

Result<std::vector<UploadField>> fields_of(const Json& args) {
  auto it = args.find("fields");
  if (it == args.end() || !it->is_array())
    return make_error("invalid argument `fields`: expected a list of [name, value]");
  std::vector<UploadField> fields;
  for (const auto& pair : *it) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
      return make_error("invalid argument `fields`: expected a list of [name, value]");
    auto name = pair[0].get<std::string>();
    if (name.empty() || has_control(name))
      return make_error("invalid argument `fields`: unusable field name");
    fields.push_back({std::move(name), form_line_breaks(pair[1].get<std::string>())});
  }
  return fields;
}

bool plain_path_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~' || c == '/';
}

}  // namespace

Result<std::string> check_service_address(std::string_view service_url, std::string_view url) {
  const auto refused = make_error("uploads go to the deck service only");
  while (service_url.ends_with('/'))
    service_url.remove_suffix(1);
  if (service_url.empty() || !url.starts_with(service_url))
    return refused;
  std::string_view path = url.substr(service_url.size());
  if (!path.starts_with('/') || !std::all_of(path.begin(), path.end(), plain_path_char))
    return refused;
  // Each segment after a "/" must be a name: not empty, not "." or "..".
  for (std::size_t at = 0; at < path.size();) {
    const std::size_t next = std::min(path.find('/', at + 1), path.size());
    const std::string_view segment = path.substr(at + 1, next - at - 1);
    if (segment.empty() || segment == "." || segment == "..")
      return refused;
    at = next;
  }
  return std::string(url);
}

void add_upload_routes(RouteTable& routes, FileScope& scope, ServiceUploader& uploader,
                       std::string service_url) {
  routes.add_worker(
      "service/upload",
      [&scope, &uploader,
       service_url = std::move(service_url)](const IpcRequest& request) -> IpcResponse {
        auto args = route_args::object(request.body);
        if (!args)
          return route_args::bad(args.error());
        auto url = route_args::string(*args, "url");
        if (!url)
          return route_args::bad(url.error());
        auto checked_url = check_service_address(service_url, *url);
        if (!checked_url)
          return route_args::bad(checked_url.error());

        UploadRequest upload;
        upload.url = std::move(checked_url).value();
        // The key is checked without ever being quoted back.
        auto key = route_args::string(*args, "api_key");
        if (!key || key->empty() || has_control(*key))
          return invalid("api_key");
        upload.api_key = std::move(key).value();
        auto name = route_args::string(*args, "file_name");
        if (!name)
          return route_args::bad(name.error());
        if (name->empty() || has_control(*name))
          return invalid("file_name");
        upload.file_name = std::move(name).value();
        auto type = route_args::string(*args, "file_type");
        if (!type)
          return route_args::bad(type.error());
        if (!type->empty() && !media_type(*type))
          return invalid("file_type");
        upload.file_type = type->empty() ? std::string(kUntypedFile) : std::move(type).value();
        auto fields = fields_of(*args);
        if (!fields)
          return route_args::bad(fields.error());
        upload.fields = std::move(fields).value();

        auto path = route_args::string(*args, "path");
        if (!path)
          return route_args::bad(path.error());
        auto resolved = scope.resolve(*path);
        if (!resolved)
          return IpcResponse::error(kStatusOutsideScope, resolved.error());
        auto file = file_ops::open_regular(*resolved);
        if (!file)
          return IpcResponse::error(kStatusFailed, file.error());
        upload.file = file->fd;
        upload.file_size = file->size;

        // The transfer runs while the page reads the records; it ends when the page drops them.
        return IpcResponse::stream(
            {kUnsizedStream,
             [&uploader, upload = std::move(upload)](const ChunkSink& sink) -> Status {
               UploadRecordWriter records(sink);
               const Status done = uploader.upload(upload, records);
               if (!done && done.error() == kUploadCancelled)
                 return done;
               const bool told = done ? records.end() : records.failed(done.error());
               return told ? Status{} : Status(make_error(std::string(kUploadCancelled)));
             }});
      });
}

}  // namespace vantiro::desktop

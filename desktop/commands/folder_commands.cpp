/*
 * Moves a folder and opens one, each addressed by paths relative to the home folder. Both resolve
 * the home first and pass the paths through join_inside_home before touching the disk, and both
 * answer null on success. They differ in finding the home: move_dir falls back to the account
 * database, while open_recordings_folder accepts only HOME.
 */
#include "commands/folder_commands.hpp"

#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "commands/home_paths.hpp"
#include "vantiro/unique_fd.hpp"

namespace vantiro::desktop {

namespace fs = std::filesystem;

namespace {

bool exists_following_links(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link whose target is gone counts as not existing.
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

Reply move_dir(Environment& env, const std::string& from, const std::string& to) {
  auto home = home_with_fallback(env);
  if (!home)
    return make_error("no home dir");
  auto source = join_inside_home(*home, from);
  if (!source)
    return make_error(source.error());
  auto target = join_inside_home(*home, to);
  if (!target)
    return make_error(target.error());

  if (!exists_following_links(*source))
    return make_error("source does not exist: " + *source);
  // Whatever stops the lookup, the target counts as free; rename reports a real clash.
  if (exists_following_links(*target))
    return make_error("target already exists: " + *target);

  // Parents are made only after both existence checks, so a move refused by them leaves no new
  // folders behind.
  if (fs::path parent = fs::path(*target).parent_path(); !parent.empty()) {
    std::error_code error;
    fs::create_directories(parent, error);
    if (error)
      return make_error(errno_text(error.value()));
  }
  // A rename cannot cross file systems; that case comes back as an error text (EXDEV) with the
  // source left in place.
  if (::rename(source->c_str(), target->c_str()) != 0)
    return make_error(errno_text(errno));
  return Json(nullptr);
}

Reply open_recordings_folder(Environment& env, ProgramStarter& programs, const std::string& opener,
                             const std::string& rel) {
  auto home = home_from_env(env);
  if (!home)
    return make_error(home.error());
  auto folder = join_inside_home(*home, rel);
  if (!folder)
    return make_error(folder.error());

  std::error_code ignored;  // a folder that cannot be made is still handed to the opener
  fs::create_directories(*folder, ignored);

  if (Status started = programs.start(opener, {*folder}); !started) {
    return make_error(started.error());
  }
  return Json(nullptr);
}

}  // namespace vantiro::desktop

# The dependency arrows of recorder/ point down. The recording's rules (src/) include no
# platform file and no OS or media library; each folder of platform/linux/ includes only
# the folders below it, given here floor by floor; only the files at the top of
# platform/linux/ (the platform that linux_platform.cpp assembles) see every folder, and
# nothing includes the program's start (app/). Run with -DRECORDER_DIR=<recorder source folder>.

cmake_minimum_required(VERSION 3.25)

# A folder and the folders it may include; a folder not listed here has no place yet.
set(floors
  "posix:"
  "screen:"
  "ffmpeg:posix"
  "pulse:posix"
  "x11:screen"
  "wayland:screen"
  "capture:posix,pulse,screen")
set(library_headers "^(X11|pulse|pipewire|spa|gio|glib|gtk|libav[a-z]*|libsw[a-z]*|libyuv)[/.]")

file(GLOB core_files RELATIVE ${RECORDER_DIR}/src ${RECORDER_DIR}/src/*)
if(NOT core_files)
  message(FATAL_ERROR "no sources under ${RECORDER_DIR}/src")
endif()

# Sets `out` to the includes of `file`: quoted ones as "q:<name>", angled as "a:<name>".
function(read_includes file out)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  set(names "")
  foreach(line IN LISTS lines)
    if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      list(APPEND names "q:${CMAKE_MATCH_1}")
    elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
      list(APPEND names "a:${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

set(offences "")

file(GLOB_RECURSE core_sources RELATIVE ${RECORDER_DIR} ${RECORDER_DIR}/src/*)
foreach(source IN LISTS core_sources)
  read_includes(${RECORDER_DIR}/${source} includes)
  foreach(include IN LISTS includes)
    string(SUBSTRING "${include}" 2 -1 name)
    if(include MATCHES "^q:")
      if(NOT name MATCHES "^vantiro/" AND NOT name IN_LIST core_files)
        string(APPEND offences "\n  ${source}: \"${name}\" is not part of the core")
      endif()
    elseif(name MATCHES "${library_headers}")
      string(APPEND offences "\n  ${source}: <${name}> is a platform library")
    endif()
  endforeach()
endforeach()

set(placed_folders "")
foreach(floor IN LISTS floors)
  string(REPLACE ":" ";" parts "${floor}")
  list(GET parts 0 folder)
  list(APPEND placed_folders ${folder})
  list(LENGTH parts part_count)
  set(below_${folder} "")
  if(part_count GREATER 1)
    list(GET parts 1 below)
    string(REPLACE "," ";" below_${folder} "${below}")
  endif()
endforeach()

file(GLOB_RECURSE platform_sources RELATIVE ${RECORDER_DIR}/platform/linux
     ${RECORDER_DIR}/platform/linux/*)
if(NOT platform_sources)
  message(FATAL_ERROR "no sources under ${RECORDER_DIR}/platform/linux")
endif()
foreach(source IN LISTS platform_sources)
  set(folder "")
  if(source MATCHES "^([^/]+)/")
    set(folder "${CMAKE_MATCH_1}")
    if(NOT folder IN_LIST placed_folders)
      string(APPEND offences "\n  platform/linux/${source}: the folder ${folder}/ has no floor")
      continue()
    endif()
  endif()
  read_includes(${RECORDER_DIR}/platform/linux/${source} includes)
  foreach(include IN LISTS includes)
    if(NOT include MATCHES "^q:")
      continue()
    endif()
    string(SUBSTRING "${include}" 2 -1 name)
    if(name MATCHES "^vantiro/" OR name IN_LIST core_files)
      continue()
    endif()
    if(name MATCHES "^app/")
      string(APPEND offences "\n  platform/linux/${source}: \"${name}\" is the program's start")
    elseif(folder STREQUAL "")
      continue()  # the top assembles the platform from every folder below it
    elseif(NOT name MATCHES "^([^/]+)/")
      string(APPEND offences "\n  platform/linux/${source}: \"${name}\" is above ${folder}/")
    else()
      set(target "${CMAKE_MATCH_1}")
      if(NOT target STREQUAL folder AND NOT target IN_LIST below_${folder})
        string(APPEND offences "\n  platform/linux/${source}: \"${name}\" is not below ${folder}/")
      endif()
    endif()
  endforeach()
endforeach()

if(offences)
  message(FATAL_ERROR "includes that run up a floor:${offences}")
endif()
list(LENGTH core_sources core_count)
list(LENGTH platform_sources platform_count)
message(STATUS "${core_count} core and ${platform_count} platform files include only what is below them")

# Installs the build into a private staging folder (DESTDIR) and checks that every program
# lands where the others look for it: vantiro-desktop starts vantiro-recorder from its
# own folder, vantiro-service starts vantiro-render-worker from the folder of its real
# path (a private program folder; the PATH has a link to it), and the
# desktop entry starts the installed vantiro-desktop.
#
# cmake -DBUILD_DIR=... -DSTAGING=... -DINSTALL_PREFIX=... -DAPP_ID=...
#       -DWITH_RECORDER=0|1 -DWITH_SERVICE=0|1 -P install_layout_test.cmake
foreach(var BUILD_DIR STAGING INSTALL_PREFIX APP_ID)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "install_layout_test: ${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${STAGING}")
set(ENV{DESTDIR} "${STAGING}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${output}")
endif()

set(root "${STAGING}${INSTALL_PREFIX}")
set(failures "")

function(expect_program dir name)
  set(path "${dir}/${name}")
  execute_process(COMMAND test -f "${path}" -a -x "${path}" RESULT_VARIABLE missing)
  if(missing)
    set(failures "${failures}\n  no executable ${path}" PARENT_SCOPE)
  endif()
endfunction()

# The desktop program and, beside it, the recorder it starts.
file(GLOB_RECURSE desktop_paths LIST_DIRECTORIES false "${root}/*/vantiro-desktop")
list(LENGTH desktop_paths desktop_count)
if(NOT desktop_count EQUAL 1)
  message(FATAL_ERROR "expected one installed vantiro-desktop, found: ${desktop_paths}")
endif()
get_filename_component(desktop_dir "${desktop_paths}" DIRECTORY)
expect_program("${desktop_dir}" vantiro-desktop)
if(WITH_RECORDER)
  expect_program("${desktop_dir}" vantiro-recorder)
endif()

# The service (on the PATH, possibly as a link into a private program folder) and,
# beside its real path, its render, speech and text-reading workers.
if(WITH_SERVICE)
  file(GLOB_RECURSE found_paths LIST_DIRECTORIES false "${root}/*/vantiro-service")
  set(service_paths "")
  foreach(path IN LISTS found_paths)
    file(REAL_PATH "${path}" real)
    list(APPEND service_paths "${real}")
  endforeach()
  list(REMOVE_DUPLICATES service_paths)
  list(LENGTH service_paths service_count)
  if(NOT EXISTS "${root}/bin/vantiro-service")
    set(failures "${failures}\n  vantiro-service is not in ${INSTALL_PREFIX}/bin")
  endif()
  if(service_count EQUAL 1)
    get_filename_component(service_dir "${service_paths}" DIRECTORY)
    expect_program("${service_dir}" vantiro-service)
    expect_program("${service_dir}" vantiro-render-worker)
    expect_program("${service_dir}" vantiro-speech-worker)
    expect_program("${service_dir}" vantiro-ocr-worker)
  else()
    set(failures "${failures}\n  expected one installed vantiro-service, found: ${service_paths}")
  endif()
endif()

# The desktop entry (the handler of vantiro: links) starts the installed program.
set(entry "${root}/share/applications/${APP_ID}.desktop")
if(EXISTS "${entry}")
  file(STRINGS "${entry}" exec_line REGEX "^Exec=")
  string(LENGTH "${STAGING}" staging_length)
  string(SUBSTRING "${desktop_dir}" ${staging_length} -1 installed_dir)
  if(NOT exec_line STREQUAL "Exec=${installed_dir}/vantiro-desktop %U")
    set(failures "${failures}\n  desktop entry starts '${exec_line}', not ${installed_dir}/vantiro-desktop")
  endif()
else()
  set(failures "${failures}\n  no desktop entry ${entry}")
endif()

if(failures)
  message(FATAL_ERROR "install layout:${failures}")
endif()
message(STATUS "install layout: programs in ${desktop_dir}")
file(REMOVE_RECURSE "${STAGING}")

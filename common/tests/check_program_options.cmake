# Runs one program with --version and with --help, as a person or a packaging script
# would, and checks the answers: exit status 0, the version line exactly, a usage line
# naming the program, no test-only option in the help, and a failure status when the
# answer cannot be written.
#
# cmake -DPROGRAM=path -DNAME=vantiro-service -DVERSION=0.1.0 [-DHIDDEN=--opt;...]
#       -P check_program_options.cmake
foreach(var PROGRAM NAME VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_program_options: ${var} is not set")
  endif()
endforeach()

set(failures "")
function(run_program option)
  execute_process(COMMAND "${PROGRAM}" ${option} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  set(status "${status}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

run_program(--version)
if(NOT status EQUAL 0)
  string(APPEND failures "\n  --version: exit status ${status} (stderr: ${err})")
endif()
if(NOT out STREQUAL "${NAME} ${VERSION}\n")
  string(APPEND failures "\n  --version printed \"${out}\", not \"${NAME} ${VERSION}\"")
endif()

run_program(--help)
if(NOT status EQUAL 0)
  string(APPEND failures "\n  --help: exit status ${status} (stderr: ${err})")
endif()
string(FIND "${out}" "usage: ${NAME}" usage_at)
if(NOT usage_at EQUAL 0)
  string(APPEND failures "\n  --help does not start with \"usage: ${NAME}\":\n${out}")
endif()
foreach(option --help --version)
  string(FIND "${out}" "  ${option}" listed_at)
  if(listed_at EQUAL -1)
    string(APPEND failures "\n  --help does not list ${option}")
  endif()
endforeach()
foreach(option IN LISTS HIDDEN)
  string(FIND "${out}" "${option}" shown_at)
  if(NOT shown_at EQUAL -1)
    string(APPEND failures "\n  --help shows the test-only option ${option}")
  endif()
endforeach()

# A full disk: the answer is lost, and the status says so.
execute_process(COMMAND "${PROGRAM}" --version RESULT_VARIABLE status OUTPUT_FILE /dev/full
                ERROR_QUIET)
if(status EQUAL 0)
  string(APPEND failures "\n  --version into a full disk still exits 0")
endif()

if(failures)
  message(FATAL_ERROR "${NAME}:${failures}")
endif()

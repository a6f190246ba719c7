# The dependency arrows of desktop/ point down: the platform code (desktop/platform/)
# includes nothing from the layers built on it — the commands, the state records and the
# program that wires them (app/). Run with -DDESKTOP_DIR=<desktop source folder>.
file(GLOB_RECURSE sources RELATIVE ${DESKTOP_DIR}
     ${DESKTOP_DIR}/platform/*.hpp ${DESKTOP_DIR}/platform/*.cpp ${DESKTOP_DIR}/platform/*.h)
if(NOT sources)
  message(FATAL_ERROR "no platform sources under ${DESKTOP_DIR}/platform")
endif()
set(offences "")
foreach(source IN LISTS sources)
  file(STRINGS ${DESKTOP_DIR}/${source} includes
       REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](app|commands|state)/")
  foreach(line IN LISTS includes)
    string(STRIP "${line}" line)
    string(APPEND offences "\n  ${source}: ${line}")
  endforeach()
endforeach()
if(offences)
  message(FATAL_ERROR "platform code includes from the layers above it:${offences}")
endif()
list(LENGTH sources count)
message(STATUS "${count} platform files include nothing from app/, commands/ or state/")

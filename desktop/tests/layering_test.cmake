# The dependency arrows of desktop/ point down, one layer onto the next:
#
#   app/ → shell/ → commands/ → state/ → platform/
#
# A file (its tests' files included) includes from its own layer and the layers below it,
# never from one above: the platform knows no state record, the commands no bridge, the
# shell not the program that wires it. A port is declared by the layer that uses it and
# implemented in app/ (the composition root) or below.
#
# And only the Linux code (platform/linux/, app/linux/ and their tests) includes the
# system's libraries (GTK, WebKit, GLib, libsecret, fontconfig, libcurl, libzip, X11,
# PulseAudio), so that every other file builds and is tested with fakes.
#
# Run with -DDESKTOP_DIR=<desktop source folder>.
set(layers app shell commands state platform)
set(system_libraries
    "gtk/|gdk/|gdk-pixbuf/|gio/|glib/|glib\\.h|glib-object\\.h|webkit2/|libsoup/|libsecret/"
    "|fontconfig/|curl/|zip\\.h|libayatana-appindicator|X11/|pulse/")
string(JOIN "" system_libraries ${system_libraries})

set(offences "")
set(checked 0)
set(above "")
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE sources RELATIVE ${DESKTOP_DIR}
       ${DESKTOP_DIR}/${layer}/*.hpp ${DESKTOP_DIR}/${layer}/*.cpp ${DESKTOP_DIR}/${layer}/*.h)
  if(NOT sources)
    message(FATAL_ERROR "no sources under ${DESKTOP_DIR}/${layer}")
  endif()
  list(JOIN above "|" above_pattern)
  foreach(source IN LISTS sources)
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${DESKTOP_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
      string(STRIP "${line}" line)
      if(above AND line MATCHES "include[ \t]*[\"<](${above_pattern})/")
        string(APPEND offences "\n  ${source} (${layer}/) reaches up: ${line}")
      endif()
      if(NOT source MATCHES "^(platform|app)/linux/"
         AND line MATCHES "include[ \t]*<(${system_libraries})")
        string(APPEND offences "\n  ${source} is not Linux code: ${line}")
      endif()
    endforeach()
  endforeach()
  list(APPEND above ${layer})
endforeach()

if(offences)
  message(FATAL_ERROR "desktop/ includes against its layers:${offences}")
endif()
message(STATUS "${checked} files of app/, shell/, commands/, state/ and platform/ include "
               "only from their own layer or below, and only Linux code includes the system's "
               "libraries")

# cmake -P gresource.cmake — builds the C source of the program's GResource bundle:
# the interface files (DIST_DIR, or FALLBACK_DIR when the interface is not built), the
# bridge client script and the icons. Runs at every build; the output only changes (and
# so only recompiles) when the bundle's content does.
# Inputs: DIST_DIR FALLBACK_DIR BRIDGE_SCRIPT ICONS_DIR WORK_DIR OUTPUT COMPILER
cmake_minimum_required(VERSION 3.25)

if(EXISTS "${DIST_DIR}/index.html")
  set(interface_dir "${DIST_DIR}")
else()
  set(interface_dir "${FALLBACK_DIR}")
endif()
file(GLOB_RECURSE interface_files RELATIVE "${interface_dir}" "${interface_dir}/*")
list(SORT interface_files)

function(resource_entry alias path compress out)
  string(REPLACE "&" "&amp;" alias "${alias}")
  string(REPLACE "<" "&lt;" alias "${alias}")
  string(REPLACE "&" "&amp;" path "${path}")
  string(REPLACE "<" "&lt;" path "${path}")
  string(REGEX REPLACE "^/" "" path "${path}")
  set(${out} "${${out}}    <file alias=\"${alias}\" compressed=\"${compress}\">${path}</file>\n" PARENT_SCOPE)
endfunction()

set(entries "")
foreach(file IN LISTS interface_files)
  # Already compressed formats gain nothing from another zlib pass.
  if(file MATCHES "\\.(png|jpe?g|gif|webp|woff2?|mp4)$")
    set(compress false)
  else()
    set(compress true)
  endif()
  resource_entry("interface/${file}" "${interface_dir}/${file}" ${compress} entries)
endforeach()
resource_entry("shell/bridge.js" "${BRIDGE_SCRIPT}" true entries)
foreach(icon 32x32.png 128x128.png 128x128@2x.png)
  if(EXISTS "${ICONS_DIR}/${icon}")
    resource_entry("icons/${icon}" "${ICONS_DIR}/${icon}" false entries)
  endif()
endforeach()

file(MAKE_DIRECTORY "${WORK_DIR}")
set(xml "${WORK_DIR}/vantiro.gresource.xml")
file(WRITE "${xml}.new" "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"/app/vantiro\">\n${entries}  </gresource>\n</gresources>\n")
execute_process(
  COMMAND "${COMPILER}" --sourcedir=/ --generate-source --manual-register --c-name vantiro_resources
          --target "${WORK_DIR}/vantiro_resources.c.new" "${xml}.new"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "glib-compile-resources failed (${status})")
endif()
file(COPY_FILE "${WORK_DIR}/vantiro_resources.c.new" "${OUTPUT}" ONLY_IF_DIFFERENT)

# Every program of the build answers --version and --help alike (one test per program,
# check_program_options.cmake). Included at the top level once every component's targets
# are known; a program outside this build's components has no test.
# Table: target, then the options that only tests use and --help must not show.
set(vantiro_program_table
  "vantiro-desktop|--automation"
  "vantiro-invoke|"
  "vantiro-recorder|"
  "vantiro-service|"
  "vantiro-render-worker|"
  "vantiro-speech-worker|"
  "vantiro-ocr-worker|")
foreach(row IN LISTS vantiro_program_table)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 program)
  list(GET fields 1 hidden)
  if(NOT TARGET ${program})
    continue()
  endif()
  add_test(NAME program_options.${program}
           COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DNAME=${program}
                   -DVERSION=${PROJECT_VERSION} "-DHIDDEN=${hidden}"
                   -P ${CMAKE_CURRENT_LIST_DIR}/check_program_options.cmake)
  set_tests_properties(program_options.${program} PROPERTIES TIMEOUT 60 LABELS common)
endforeach()

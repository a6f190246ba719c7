# Compile options every Vantiro target links through `vantiro::options`.
add_library(vantiro_options INTERFACE)
add_library(vantiro::options ALIAS vantiro_options)

target_compile_options(vantiro_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Wunused -Woverloaded-virtual -Wnull-dereference -Wdouble-promotion -Wformat=2
  -Wimplicit-fallthrough)
if(VANTIRO_WERROR)
  target_compile_options(vantiro_options INTERFACE -Werror)
endif()

if(VANTIRO_FUZZ)
  # libFuzzer builds (fuzz/, `make fuzz`): every library is compiled with the coverage
  # that guides the fuzzer and with both sanitizers; only the harnesses link the fuzzer's
  # own main (fuzz/CMakeLists.txt). Debian's clang carries libFuzzer, gcc does not.
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VANTIRO_FUZZ needs clang (libFuzzer); configure with the fuzz preset")
  endif()
  set(VANTIRO_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined)
  target_compile_options(vantiro_options INTERFACE -fsanitize=fuzzer-no-link
                         ${VANTIRO_SANITIZER_FLAGS})
  target_link_options(vantiro_options INTERFACE ${VANTIRO_SANITIZER_FLAGS})
elseif(VANTIRO_SANITIZE)
  set(VANTIRO_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined)
  target_compile_options(vantiro_options INTERFACE ${VANTIRO_SANITIZER_FLAGS})
  target_link_options(vantiro_options INTERFACE ${VANTIRO_SANITIZER_FLAGS})
endif()

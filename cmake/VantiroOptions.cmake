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

if(VANTIRO_SANITIZE)
  set(VANTIRO_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined)
  target_compile_options(vantiro_options INTERFACE ${VANTIRO_SANITIZER_FLAGS})
  target_link_options(vantiro_options INTERFACE ${VANTIRO_SANITIZER_FLAGS})
endif()

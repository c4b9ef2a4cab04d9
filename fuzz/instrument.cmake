# Coverage and sanitizer instrumentation of every library for the fuzz build:
# the fuzz targets link libFuzzer, everything else is built the same way so
# that the readers they call are instrumented too.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "VD_FUZZ needs clang: configure with CXX=clang++-14 (scripts/fuzz.sh does)")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)

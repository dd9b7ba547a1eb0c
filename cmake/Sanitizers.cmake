# SPDX-License-Identifier: MIT
# The sanitizers and the fuzzers' instrumentation, for every target defined
# here (this directory and below), never for consumers.
if(XMLDOC_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(XMLDOC_SANITIZE_THREAD)
  if(XMLDOC_SANITIZE OR XMLDOC_BUILD_FUZZERS)
    message(FATAL_ERROR "XMLDOC_SANITIZE_THREAD cannot be combined with AddressSanitizer")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Fuzzing instruments every target for coverage; only the fuzzers link libFuzzer.
if(XMLDOC_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "XMLDOC_BUILD_FUZZERS needs clang++: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

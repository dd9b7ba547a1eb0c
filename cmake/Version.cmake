# SPDX-License-Identifier: MIT
# xml/version.hpp is written by hand, so that a source tree and an
# installation give the same header; it must say project(VERSION), or the
# header would tell programs another version than the library's.
block()
set(header ${PROJECT_SOURCE_DIR}/xml/version.hpp)
# An edit of the header configures again, and so is checked at once.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
foreach(part MAJOR MINOR PATCH)
  if(NOT PROJECT_VERSION_${part} MATCHES "^[0-9]+$")
    message(FATAL_ERROR "project(VERSION ${PROJECT_VERSION}) must give three numbers, major.minor.patch")
  endif()
endforeach()
if(PROJECT_VERSION_MINOR GREATER 99 OR PROJECT_VERSION_PATCH GREATER 99)
  message(FATAL_ERROR "XMLDOC_VERSION (major * 10000 + minor * 100 + patch) orders versions only while the minor and patch numbers stay below 100, not in ${PROJECT_VERSION}")
endif()
math(EXPR number "${PROJECT_VERSION_MAJOR} * 10000 + ${PROJECT_VERSION_MINOR} * 100 + ${PROJECT_VERSION_PATCH}")
set(expected
  "#define XMLDOC_VERSION_MAJOR ${PROJECT_VERSION_MAJOR}"
  "#define XMLDOC_VERSION_MINOR ${PROJECT_VERSION_MINOR}"
  "#define XMLDOC_VERSION_PATCH ${PROJECT_VERSION_PATCH}"
  "#define XMLDOC_VERSION ${number}"
  "#define XMLDOC_VERSION_STRING \"${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}\""
)
file(STRINGS ${header} defined REGEX "^#define XMLDOC_VERSION[A-Z_]* ")
if(NOT defined STREQUAL expected)
  list(JOIN expected "\n  " lines)
  message(FATAL_ERROR "xml/version.hpp does not say project(VERSION ${PROJECT_VERSION}); its #define lines must read:\n  ${lines}")
endif()
endblock()

# SPDX-License-Identifier: MIT
# The three Debian packages, one per install component, as Debian splits a
# library: libxmldoc0 (runtime), libxmldoc-dev (development) and xmldump.
# Each gets its copyright file and changelog in /usr/share/doc/PACKAGE.
if(NOT BUILD_SHARED_LIBS OR NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "XMLDOC_DEBIAN_PACKAGES needs -DBUILD_SHARED_LIBS=ON -DCMAKE_INSTALL_PREFIX=/usr (the deb preset)")
endif()

# The revision counts packagings of one upstream version; it makes the
# packages non-native, hence changelog.Debian.gz.
set(XMLDOC_DEBIAN_REVISION 1)
set(XMLDOC_DEBIAN_VERSION ${PROJECT_VERSION}-${XMLDOC_DEBIAN_REVISION})
# A placeholder address in a reserved domain until the project has a list.
set(XMLDOC_MAINTAINER "xmldoc developers <xmldoc@example.org>")
set(XMLDOC_DEBIAN_DIR ${PROJECT_BINARY_DIR}/debian)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libxmldoc${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libxmldoc-dev)
set(CPACK_DEBIAN_XMLDUMP_PACKAGE_NAME xmldump)
set(CPACK_COMPONENTS_ALL runtime development)
if(TARGET xmldump)
  list(APPEND CPACK_COMPONENTS_ALL xmldump)
endif()

# The copyright file carries LICENSE's own words, in Debian's format, where
# this text is called Expat.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(FIND "${licence}" "Permission is hereby granted" termsStart)
if(NOT licence MATCHES "\nCopyright \\(c\\) ([^\n]+)\n" OR termsStart EQUAL -1)
  message(FATAL_ERROR "LICENSE no longer reads as the MIT licence that the copyright file describes")
endif()
set(XMLDOC_COPYRIGHT "${CMAKE_MATCH_1}")
string(SUBSTRING "${licence}" ${termsStart} -1 terms)
string(STRIP "${terms}" terms)
string(REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " XMLDOC_LICENCE_TERMS " ${terms}")
file(CONFIGURE OUTPUT ${XMLDOC_DEBIAN_DIR}/copyright @ONLY CONTENT [[
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: xmldoc

Files: *
Copyright: @XMLDOC_COPYRIGHT@
License: Expat
@XMLDOC_LICENCE_TERMS@
]])

# CMake's time stamp honours SOURCE_DATE_EPOCH, for reproducible packages.
string(TIMESTAMP XMLDOC_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(CONFIGURE OUTPUT ${XMLDOC_DEBIAN_DIR}/changelog @ONLY CONTENT [[
xmldoc (@XMLDOC_DEBIAN_VERSION@) unstable; urgency=medium

  * Packages xmldoc @PROJECT_VERSION@ as built by its deb preset.

 -- @XMLDOC_MAINTAINER@  @XMLDOC_CHANGELOG_DATE@
]])
xmldoc_gzip(${XMLDOC_DEBIAN_DIR}/changelog ${XMLDOC_DEBIAN_DIR}/changelog.Debian.gz)

foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} upper)
  install(FILES ${XMLDOC_DEBIAN_DIR}/copyright ${XMLDOC_DEBIAN_DIR}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}
    COMPONENT ${component}
  )
endforeach()
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME}
  COMPONENT development
)

set(CPACK_PACKAGE_NAME xmldoc)
set(CPACK_PACKAGE_VENDOR "the xmldoc authors")
set(CPACK_PACKAGE_CONTACT "${XMLDOC_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/debian/CPackOptions.cmake)
# The package installs where the build was configured to install, so that the
# paths written into xmldoc.pc at install time are the paths in the package.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${XMLDOC_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_SOURCE xmldoc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# dpkg-shlibdeps reads the tool's libxmldoc.so.0 from the build tree; that
# library belongs to no installed package, so the dependency is named here.
get_target_property(XMLDOC_LIBRARY_DIR xmldoc BINARY_DIR)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${XMLDOC_LIBRARY_DIR})

set(description [[
xmldoc has libxml2 parse an XML document, from a file or from text in
memory, and copies it into a self-contained, read-only C++ tree of elements
and attributes, with lookups, an indented listing and entity escaping.]])
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "XML documents as self-contained C++ trees - shared library
${description}
.
This package holds the shared library.")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# The library's directory is in the loader's cache, which dpkg refreshes
# through the ldconfig trigger. (CPack adds postinst and postrm scripts that
# also call ldconfig; it offers no way to leave them out.)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "XML documents as self-contained C++ trees - development files
${description}
.
This package holds the C++17 header, the CMake package (find_package(xmldoc))
and the pkg-config file (xmldoc).")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
# The shared library has linked libxml2, so its CMake package and pkg-config
# file ask for no libxml2 development files.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME} (= ${XMLDOC_DEBIAN_VERSION})")

set(CPACK_DEBIAN_XMLDUMP_DESCRIPTION "list the elements and attributes of an XML document
xmldump has libxml2 parse an XML file and prints its element tree, one line
per element or attribute, each level of depth marked by two hyphens. It is
built on the xmldoc library.")
set(CPACK_DEBIAN_XMLDUMP_PACKAGE_SECTION text)
set(CPACK_DEBIAN_XMLDUMP_PACKAGE_DEPENDS "${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME} (>= ${XMLDOC_DEBIAN_VERSION})")

include(CPack)

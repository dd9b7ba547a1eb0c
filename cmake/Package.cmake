# SPDX-License-Identifier: MIT
# `cpack -G DEB` packages what the install rules install. Configure the build
# with -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_SHARED_LIBS=ON for a Debian-style
# package.
if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()

set(CPACK_PACKAGE_NAME xmldoc)
set(CPACK_PACKAGE_VENDOR "xmldoc developers")
set(CPACK_PACKAGE_CONTACT "xmldoc developers <xmldoc@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION [[
A C++17 library that has libxml2 parse an XML document and copies it into a
self-contained, read-only tree of elements and attributes, with lookups, an
indented listing and entity escaping; and xmldump, a tool that prints that
listing. Includes the header, the shared library, a CMake package
(find_package(xmldoc)) and a pkg-config file (xmldoc).]])
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The package installs where the build was configured to install, so that the
# paths written into xmldoc.pc at install time are the paths in the package.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# The CMake package looks for libxml2 and the pkg-config file names it, so
# building against xmldoc needs libxml2's development files too.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libxml2-dev")

include(CPack)

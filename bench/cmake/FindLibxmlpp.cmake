# SPDX-License-Identifier: MIT
# libxml++ 2.6 (Debian's libxml++2.6-dev) ships only a pkg-config file. This
# reads it and gives the imported target Libxmlpp::Libxmlpp, so that
# find_package(Libxmlpp) finds it, and CMAKE_DISABLE_FIND_PACKAGE_Libxmlpp
# leaves it out, like any other package.
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(LIBXMLPP QUIET IMPORTED_TARGET libxml++-2.6)
endif()
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Libxmlpp REQUIRED_VARS LIBXMLPP_LINK_LIBRARIES VERSION_VAR LIBXMLPP_VERSION)
if(Libxmlpp_FOUND AND NOT TARGET Libxmlpp::Libxmlpp)
  add_library(Libxmlpp::Libxmlpp INTERFACE IMPORTED)
  target_link_libraries(Libxmlpp::Libxmlpp INTERFACE PkgConfig::LIBXMLPP)
endif()

# SPDX-License-Identifier: MIT
# Install rules, in three components: runtime (the shared library),
# development (the headers, the library's link-time name, the CMake package,
# the pkg-config file, the documentation and the examples) and xmldump (the
# tool and its man page). debian/*.install split the Debian packages the same
# way.
include(CMakePackageConfigHelpers)

set(XMLDOC_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/xmldoc)

# A static libxmldoc leaves libxml2 to the program's link, so the CMake
# package and the pkg-config file ask for libxml2 (the pkg-config file in
# Requires, so that a plain `pkg-config --libs` links); a shared one has
# linked it already, and its users need no libxml2 development files.
get_target_property(libraryType xmldoc TYPE)
if(libraryType STREQUAL "STATIC_LIBRARY")
  set(XMLDOC_STATIC ON)
  set(XMLDOC_PC_REQUIRES "Requires: libxml-2.0")
else()
  set(XMLDOC_STATIC OFF)
  set(XMLDOC_PC_REQUIRES "")
endif()

install(TARGETS xmldoc EXPORT xmldocTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
)
install(FILES xml/xml.hpp xml/version.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/xmldoc/xml COMPONENT development)
install(EXPORT xmldocTargets NAMESPACE xmldoc:: DESTINATION ${XMLDOC_CMAKE_DIR} COMPONENT development)
configure_package_config_file(cmake/xmldocConfig.cmake.in xmldocConfig.cmake
  INSTALL_DESTINATION ${XMLDOC_CMAKE_DIR}
)
write_basic_package_version_file(xmldocConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/xmldocConfig.cmake
  ${PROJECT_BINARY_DIR}/xmldocConfigVersion.cmake
  DESTINATION ${XMLDOC_CMAKE_DIR}
  COMPONENT development
)

# The prefix is only known at install time (cmake --install --prefix),
# so the pkg-config file is written then; a relative directory becomes
# ${prefix}/DIR, an absolute one stays as given.
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(XMLDOC_PC_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(XMLDOC_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
install(CODE "
  set(XMLDOC_PC_LIBDIR [[${XMLDOC_PC_LIBDIR}]])
  set(XMLDOC_PC_INCLUDEDIR [[${XMLDOC_PC_INCLUDEDIR}]])
  set(XMLDOC_PC_VERSION [[${PROJECT_VERSION}]])
  set(XMLDOC_PC_DESCRIPTION [[${PROJECT_DESCRIPTION}]])
  set(XMLDOC_PC_REQUIRES [[${XMLDOC_PC_REQUIRES}]])
  configure_file([[${PROJECT_SOURCE_DIR}/cmake/xmldoc.pc.in]] [[${PROJECT_BINARY_DIR}/xmldoc.pc]] @ONLY)
" COMPONENT development)
install(FILES ${PROJECT_BINARY_DIR}/xmldoc.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

# Writes SOURCE gzip-compressed as DESTINATION, without a name or time stamp
# in the header so that the same input gives the same bytes.
function(xmldoc_gzip source destination)
  execute_process(COMMAND gzip -9 -n -c ${source} OUTPUT_FILE ${destination} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

if(TARGET xmldump)
  # An installed tool finds a shared library outside the system directories
  # through a path relative to itself, so the prefix can still move.
  if(BUILD_SHARED_LIBS AND NOT CMAKE_INSTALL_FULL_LIBDIR IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
    file(RELATIVE_PATH libFromBin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
    set_target_properties(xmldump PROPERTIES INSTALL_RPATH "$ORIGIN/${libFromBin}")
  endif()
  install(TARGETS xmldump RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT xmldump)
  # The man page names the version it describes.
  configure_file(man/xmldump.1.in man/xmldump.1 @ONLY)
  xmldoc_gzip(${PROJECT_BINARY_DIR}/man/xmldump.1 ${PROJECT_BINARY_DIR}/man/xmldump.1.gz)
  install(FILES ${PROJECT_BINARY_DIR}/man/xmldump.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT xmldump)
endif()

install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT development)
# Beside the README, whose links name docs/.
install(DIRECTORY docs DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT development)
# The examples that README.md and docs/ quote, with the documents they read.
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT development
  FILES_MATCHING PATTERN "*.cpp" PATTERN "*.xml")

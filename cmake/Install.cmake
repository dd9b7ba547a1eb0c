# SPDX-License-Identifier: MIT
# Install rules: the library with its header, CMake package and pkg-config
# file, the tool with its man page, and the Debian package built from them.
include(CMakePackageConfigHelpers)

set(XMLDOC_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/xmldoc)

install(TARGETS xmldoc EXPORT xmldocTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
)
install(FILES xml/xml.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/xmldoc/xml)
install(EXPORT xmldocTargets NAMESPACE xmldoc:: DESTINATION ${XMLDOC_CMAKE_DIR})
configure_package_config_file(cmake/xmldocConfig.cmake.in xmldocConfig.cmake
  INSTALL_DESTINATION ${XMLDOC_CMAKE_DIR}
)
write_basic_package_version_file(xmldocConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/xmldocConfig.cmake
  ${PROJECT_BINARY_DIR}/xmldocConfigVersion.cmake
  DESTINATION ${XMLDOC_CMAKE_DIR}
)

# The prefix is only known at install time (cmake --install --prefix, CPack),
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
  configure_file([[${PROJECT_SOURCE_DIR}/cmake/xmldoc.pc.in]] [[${PROJECT_BINARY_DIR}/xmldoc.pc]] @ONLY)
")
install(FILES ${PROJECT_BINARY_DIR}/xmldoc.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(TARGET xmldump)
  # An installed tool finds a shared library outside the system directories
  # through a path relative to itself, so the prefix can still move.
  if(BUILD_SHARED_LIBS AND NOT CMAKE_INSTALL_FULL_LIBDIR IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
    file(RELATIVE_PATH libFromBin ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
    set_target_properties(xmldump PROPERTIES INSTALL_RPATH "$ORIGIN/${libFromBin}")
  endif()
  install(TARGETS xmldump RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES man/xmldump.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

include(${PROJECT_SOURCE_DIR}/cmake/Package.cmake)

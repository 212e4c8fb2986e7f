# Installation: the engine library with its headers, the CMake package and pkg-config files,
# the examples, and the documentation, manual pages and editor files the tree holds.
include(CMakePackageConfigHelpers)

set(TANDREL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tandrel)

if(TARGET tandrel_shared)
  set_target_properties(tandrel PROPERTIES EXPORT_NAME tandrel_static)
  set_target_properties(tandrel_shared PROPERTIES EXPORT_NAME tandrel)
  set(tandrel_libraries tandrel tandrel_shared)
else()
  set(tandrel_libraries tandrel)
endif()
install(TARGETS ${tandrel_libraries} EXPORT TandrelTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Unspecified)
install(DIRECTORY include/tandrel DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# An install with stripping (`cmake --install --strip`, and the packages) strips the static
# library's debug information too, which install(TARGETS) leaves in archives.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:tandrel>\")
  endif()")

install(EXPORT TandrelTargets NAMESPACE Tandrel:: DESTINATION ${TANDREL_CMAKE_DIR})
configure_package_config_file(cmake/TandrelConfig.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/TandrelConfig.cmake
                              INSTALL_DESTINATION ${TANDREL_CMAKE_DIR})
# Versions 0.x change their interface from minor version to minor version.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/TandrelConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/TandrelConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/TandrelConfigVersion.cmake
        DESTINATION ${TANDREL_CMAKE_DIR})

# pkg-config files name the prefix the tree is installed to (`cmake --install --prefix` may
# change it after configuring), so that the flags they give are plain absolute paths.
foreach(pc tandrel tandrel-c)
  install(CODE "
    set(PROJECT_VERSION ${PROJECT_VERSION})
    set(CMAKE_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR})
    set(CMAKE_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
    set(TANDREL_PC_FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/${pc}.pc\")
    message(STATUS \"Installing: \${TANDREL_PC_FILE}\")
    configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/${pc}.pc.in \${TANDREL_PC_FILE} @ONLY)")
endforeach()

install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        PATTERN "*.wj" EXCLUDE REGEX "examples/CMakeLists.txt$" EXCLUDE)

# Documentation, manual pages (files named NAME.SECTION under docs/man/) and editor support,
# for those the tree holds.
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/docs)
  install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} PATTERN "man" EXCLUDE)
  file(GLOB tandrel_man_pages ${CMAKE_CURRENT_SOURCE_DIR}/docs/man/*.[1-9])
  foreach(page IN LISTS tandrel_man_pages)
    string(REGEX MATCH "[1-9]$" section ${page})
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  endforeach()
endif()
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/editors)
  install(DIRECTORY editors/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tandrel/editors
          PATTERN CMakeLists.txt EXCLUDE)
endif()

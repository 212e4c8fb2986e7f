# Debian packages made with `cpack -G DEB` in the build folder: tandrel (the tool, the runner,
# the libraries, headers, CMake and pkg-config files, documentation) and tandrel-desktop (the
# desktop plugin, kept apart so that the base package does not depend on Qt).
set(CPACK_PACKAGE_NAME tandrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tandrel maintainers <maintainers@users.noreply.c-seed-9e7e47b6.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "engine and runner of the Tandrel scripting language")
set(CPACK_PACKAGE_DESCRIPTION
    "Runs, precompiles and bundles Tandrel scripts, serves the engine to other processes, and
lets C, C++ and Python programs embed it.")
set(CPACK_GENERATOR DEB)
# The packages install where the build was configured to, so that the tool and every bundled
# program find the installed runner and desktop plugin where they were told to look.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(STATUS "Debian packages install into ${CMAKE_INSTALL_PREFIX}; configure with "
                 "-DCMAKE_INSTALL_PREFIX=/usr for packages in Debian's layout")
endif()
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified)
if(TARGET tandrel_desktop)
  list(APPEND CPACK_COMPONENTS_ALL desktop)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# Dependencies come from the shared libraries each package's files link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME tandrel)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME tandrel-desktop)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "tandrel (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DESKTOP_DESCRIPTION
    "The desktop backend of Tandrel (Qt 6 Widgets): message boxes, input boxes and script
windows as real windows, for the tool and for stand-alone programs.")

include(CPack)

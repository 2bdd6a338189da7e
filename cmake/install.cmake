# `make install` and `make package`: the board finds itself installed when its executable's bin/
# lies beside share/korvane/, whose template it copies to the owner's file on its first start.
# Installing builds nothing; the Makefile builds the board and the tool first, so a package does
# not wait for the tests and benchmarks.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
# The install's list of the files it installed goes into the build folder. Made here, by whoever
# configures (the owner of the build), a `sudo cmake --install build` writes into that file and it
# stays theirs: a list made by root would stop their next install into build/stage.
file(TOUCH ${PROJECT_BINARY_DIR}/install_manifest.txt)

install(TARGETS korvane korvane-day-data RUNTIME DESTINATION bin)
install(FILES packaging/config.standard.toml DESTINATION share/korvane)

# The entries name the board by its installed path, which only the install itself knows
# (`cmake --install --prefix` may name another prefix than the configured one).
install(CODE "set(KORVANE_PACKAGING_SOURCE \"${PROJECT_SOURCE_DIR}/packaging\")
set(KORVANE_PACKAGING_BUILD \"${PROJECT_BINARY_DIR}/packaging\")")
install(CODE [[
  # The entries are written in a folder of their destination's own: two installs of one build at
  # once (into two DESTDIRs) would otherwise write the same files.
  string(SHA1 korvane_destination "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
  string(APPEND KORVANE_PACKAGING_BUILD "/${korvane_destination}")
  set(KORVANE_BIN_DIR "${CMAKE_INSTALL_PREFIX}/bin")
  set(KORVANE_SHARE_DIR "${CMAKE_INSTALL_PREFIX}/share/korvane")
  foreach(entry "korvane.desktop|share/applications" "autostart/korvane.desktop|share/korvane/autostart"
                "korvane.service|share/korvane")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 file)
    list(GET entry 1 destination)
    configure_file("${KORVANE_PACKAGING_SOURCE}/${file}.in" "${KORVANE_PACKAGING_BUILD}/${file}" @ONLY)
    file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${destination}" TYPE FILE
         FILES "${KORVANE_PACKAGING_BUILD}/${file}")
  endforeach()
]])

# The [run] section of debian-packages.txt: from its [run] line to the next section's.
file(STRINGS "${PROJECT_SOURCE_DIR}/debian-packages.txt" korvane_package_lines)
set(korvane_run_time_packages "")
set(korvane_in_run_time FALSE)
foreach(line IN LISTS korvane_package_lines)
  if(line MATCHES "^\\[([a-z0-9-]+)\\]")
    if(CMAKE_MATCH_1 STREQUAL "run")
      set(korvane_in_run_time TRUE)
    else()
      set(korvane_in_run_time FALSE)
    endif()
  elseif(korvane_in_run_time)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line)
      list(APPEND korvane_run_time_packages "${line}")
    endif()
  endif()
endforeach()
# A package that the release built on names otherwise (debian-packages.renamed).
cmake_host_system_information(RESULT korvane_codename QUERY DISTRIB_VERSION_CODENAME)
file(STRINGS "${PROJECT_SOURCE_DIR}/debian-packages.renamed" korvane_renames REGEX "^[a-z]")
foreach(line IN LISTS korvane_renames)
  string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
  list(LENGTH fields count)
  if(count EQUAL 3)
    list(GET fields 0 release)
    list(GET fields 1 from)
    list(GET fields 2 to)
    list(FIND korvane_run_time_packages "${from}" at)
    if(release STREQUAL korvane_codename AND at GREATER_EQUAL 0)
      list(REMOVE_AT korvane_run_time_packages ${at})
      list(INSERT korvane_run_time_packages ${at} "${to}")
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES korvane_run_time_packages)
list(JOIN korvane_run_time_packages ", " korvane_run_time_depends)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Full-screen information board for a synagogue")
set(CPACK_PACKAGE_CONTACT "Korvane <korvane@localhost>" CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The entries are written during the install with the prefix it is given: the package's own.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The package is for the release it was built on, and says so: korvane_VERSION_RELEASE_ARCH.deb,
# RELEASE as debian12 (os-release's ID and VERSION_ID; its codename where a release has no number).
cmake_host_system_information(RESULT korvane_os_id QUERY DISTRIB_ID)
cmake_host_system_information(RESULT korvane_os_version QUERY DISTRIB_VERSION_ID)
if(NOT korvane_os_version)
  cmake_host_system_information(RESULT korvane_os_version QUERY DISTRIB_VERSION_CODENAME)
endif()
set(korvane_release "${korvane_os_id}${korvane_os_version}")
if(KORVANE_DEBIAN_ARCH)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KORVANE_DEBIAN_ARCH})
else()
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
set(CPACK_DEBIAN_FILE_NAME
    "korvane_${PROJECT_VERSION}_${korvane_release}_${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}.deb")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The shared libraries the board links, as dpkg-shlibdeps finds them, and the programs, fonts and
# data it uses at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${korvane_run_time_depends}")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/package")
include(CPack)

# Installation and the Debian package.
#
# The program lives in a folder of its own, <prefix>/lib/zelq, with the files it reads
# beside it (ZELQ.dat, ZELQ.zones, zelq.HLP): it finds them in its own folder, as it always has. lib/
# rather than share/: the folder holds an executable, and share/ is for data only. The
# zelq command on PATH is a relative link to it, so the tree also works under DESTDIR
# or copied elsewhere; the program resolves the link to find its folder.
include(GNUInstallDirs)

# As Debian keeps private programs: /usr/lib/<name>, not the multiarch folder.
set(VINTORA_PROGRAM_DIR lib/zelq)
# The maker, as the version record names it.
get_directory_property(VINTORA_MAKER DIRECTORY ${CMAKE_SOURCE_DIR}/src/info
  DEFINITION VINTORA_MAKER)

install(TARGETS zelq RUNTIME DESTINATION ${VINTORA_PROGRAM_DIR})

# The files of the program's folder that an administrator edits. Installed into the
# system (prefix /usr, as the package is), each is a file of /etc/zelq, which dpkg keeps
# as a conffile, and the program's folder holds a link to it, so the program still reads
# it beside itself. Installed anywhere else (a home's ~/.local), each stays in the
# program's folder: the catalogue and its place-to-zone tie file. A file to add goes
# into this list and into resources/program/.
set(VINTORA_CONFFILES ZELQ.dat ZELQ.zones)
set(VINTORA_CONFFILE_DIR zelq)
# The system-wide settings the package ships: the defaults of a first run
# ($XDG_CONFIG_DIRS/ZELQ/ZELQ.conf), also a conffile; not part of an install elsewhere.
set(VINTORA_SYSTEM_SETTINGS ${CMAKE_SOURCE_DIR}/packaging/ZELQ.conf)

set(program_files_excluded)
foreach(name ${VINTORA_CONFFILES})
  list(APPEND program_files_excluded PATTERN ${name} EXCLUDE)
endforeach()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/program/ DESTINATION ${VINTORA_PROGRAM_DIR}
  ${program_files_excluded})
install(CODE "
  set(VINTORA_CONFFILES \"${VINTORA_CONFFILES}\")
  set(VINTORA_CONFFILE_SOURCE \"${CMAKE_SOURCE_DIR}/resources/program\")
  set(VINTORA_CONFFILE_DIR ${VINTORA_CONFFILE_DIR})
  set(VINTORA_PROGRAM_DIR ${VINTORA_PROGRAM_DIR})
  set(VINTORA_SYSTEM_SETTINGS \"${VINTORA_SYSTEM_SETTINGS}\")")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/install-conffiles.cmake)
# What dpkg keeps as conffiles: the files the rule above puts in /etc.
set(conffiles)
foreach(name ${VINTORA_CONFFILES})
  string(APPEND conffiles "/etc/${VINTORA_CONFFILE_DIR}/${name}\n")
endforeach()
string(APPEND conffiles "/etc/xdg/ZELQ/ZELQ.conf\n")
file(WRITE ${CMAKE_BINARY_DIR}/packaging/conffiles "${conffiles}")

file(RELATIVE_PATH program_from_bin /${CMAKE_INSTALL_BINDIR} /${VINTORA_PROGRAM_DIR}/zelq)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
file(CREATE_LINK ${program_from_bin} ${CMAKE_BINARY_DIR}/packaging/zelq SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/packaging/zelq DESTINATION ${CMAKE_INSTALL_BINDIR})

# The desktop: menu entry, AppStream metainfo, icon, manual page. The screenshots' sizes
# in the metainfo are read from the pictures: the README's, and the planned clocks' that
# the help shows beside the program.
function(png_size file prefix)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(READ ${file} png_header LIMIT 24 HEX)
  string(SUBSTRING ${png_header} 32 8 width_hex)
  string(SUBSTRING ${png_header} 40 8 height_hex)
  math(EXPR width "0x${width_hex}")
  math(EXPR height "0x${height_hex}")
  set(${prefix}_WIDTH ${width} PARENT_SCOPE)
  set(${prefix}_HEIGHT ${height} PARENT_SCOPE)
endfunction()
png_size(${CMAKE_SOURCE_DIR}/packaging/screenshot.png SCREENSHOT)
png_size(${CMAKE_SOURCE_DIR}/resources/program/zelq-planned.png PLANNED_SCREENSHOT)
set(VINTORA_METAINFO ${CMAKE_BINARY_DIR}/packaging/${VINTORA_ID}.metainfo.xml)
configure_file(${CMAKE_SOURCE_DIR}/packaging/${VINTORA_ID}.metainfo.xml.in ${VINTORA_METAINFO}
  @ONLY)
set(VINTORA_DESKTOP ${CMAKE_SOURCE_DIR}/packaging/${VINTORA_ID}.desktop)

install(FILES ${VINTORA_DESKTOP} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VINTORA_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/packaging/icons/hicolor
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# The manual page, its date and version the release's, compressed as Debian keeps them
# (no name or time in the header); likewise the package's changelog and its copyright.
find_program(GZIP gzip REQUIRED)
configure_file(${CMAKE_SOURCE_DIR}/packaging/zelq.1.in ${CMAKE_BINARY_DIR}/packaging/zelq.1 @ONLY)
set(manpage ${CMAKE_BINARY_DIR}/packaging/zelq.1.gz)
add_custom_command(OUTPUT ${manpage}
  COMMAND ${GZIP} -9n -c ${CMAKE_BINARY_DIR}/packaging/zelq.1 > ${manpage}
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/zelq.1 VERBATIM)
install(FILES ${manpage} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_CONTACT "${VINTORA_MAKER} <support@dorvik.example>")
# The Debian revision of this upstream version: a changelog.Debian belongs to a package
# that is not Debian-native.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(VINTORA_DEB_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
execute_process(COMMAND env LC_ALL=C date -u -R -d "${VINTORA_RELEASE_DATE} 12:00"
  OUTPUT_VARIABLE VINTORA_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
# The notes as a changelog entry's lines: at most 76 columns, continued under the text.
string(REPLACE " " ";" words "${VINTORA_RELEASE_NOTES}")
set(VINTORA_RELEASE_NOTES_WRAPPED)
set(line)
foreach(word ${words})
  string(LENGTH "${line} ${word}" width)
  if(line AND width GREATER 72)
    string(APPEND VINTORA_RELEASE_NOTES_WRAPPED "${line}\n    ")
    set(line ${word})
  elseif(line)
    string(APPEND line " ${word}")
  else()
    set(line ${word})
  endif()
endforeach()
string(APPEND VINTORA_RELEASE_NOTES_WRAPPED "${line}")
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.Debian.in
  ${CMAKE_BINARY_DIR}/packaging/changelog.Debian @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright.in ${CMAKE_BINARY_DIR}/packaging/copyright
  @ONLY)
set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${GZIP} -9n -c ${CMAKE_BINARY_DIR}/packaging/changelog.Debian > ${changelog}
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.Debian VERBATIM)
add_custom_target(packaging_docs ALL DEPENDS ${manpage} ${changelog})
install(FILES ${CMAKE_BINARY_DIR}/packaging/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vintora)
# What only the Debian package has: its changelog, and the reasons for what lintian says
# of it and that is as it should be. A component that an install of everything leaves
# out (cmake --install into a home), and that the package adds (below).
install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vintora
  COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME vintora
  COMPONENT debian EXCLUDE_FROM_ALL)

# The Debian package: cpack -G DEB in the build folder, or make package at the top.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vintora)
set(CPACK_PACKAGE_VENDOR "${VINTORA_MAKER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "world clock with five analog faces")
# The summary is the first line of the package's description, this the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Vintora shows the local time and four locations of your choice on analog\nclock faces in one small window, each with its date, time and a box that\napplies daylight saving time. Locations come from a plain text catalogue.")
set(CPACK_PACKAGE_HOMEPAGE_URL "${VINTORA_HOMEPAGE}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries it links, from the system's symbol files (libqt6gui6 brings the X
# platform plugin); the zones, and the faces' fonts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "tzdata, fonts-liberation | fonts-dejavu-core")
# A Wayland session without X needs Qt's Wayland platform.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
# One package of everything an install has, and the Debian component beside it.
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/" "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/")
# The files' times in the package: cpack-project.cmake reads the last commit's time at
# packaging, so a commit made since configuring counts.
execute_process(COMMAND date -u -d "${VINTORA_RELEASE_DATE} 12:00" +%s
  OUTPUT_VARIABLE CPACK_VINTORA_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_VINTORA_SOURCE_DIR ${CMAKE_SOURCE_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/cpack-project.cmake)
include(CPack)
include(cmake/screenshot.cmake)

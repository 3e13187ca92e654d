# Installation and the Debian package.
#
# The program lives in a folder of its own, <prefix>/lib/zelq, with the files it reads
# beside it (ZELQ.dat, ZELQ.zones, zelq.HLP): it finds them in its own folder, as it always has. lib/
# rather than share/: the folder holds an executable, and share/ is for data only. The
# zelq command on PATH is a relative link to it, so the tree also works under DESTDIR
# or copied elsewhere; the program resolves the link to find its folder.
include(GNUInstallDirs)

set(VINTORA_ID example.dorvik.Vintora)
set(VINTORA_HOMEPAGE "https://www.dorvik.example/")
# As Debian keeps private programs: /usr/lib/<name>, not the multiarch folder.
set(VINTORA_PROGRAM_DIR lib/zelq)
# The maker, as the version record names it.
get_directory_property(VINTORA_MAKER DIRECTORY ${CMAKE_SOURCE_DIR}/src/info
  DEFINITION VINTORA_MAKER)

install(TARGETS zelq RUNTIME DESTINATION ${VINTORA_PROGRAM_DIR})
# Everything the program reads from its folder. The catalogue and its tie file are the
# user's to edit in a user install, so installing again never writes over an edited one:
# the shipped file then goes beside it as ZELQ.dat.new or ZELQ.zones.new.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/program/ DESTINATION ${VINTORA_PROGRAM_DIR}
  PATTERN ZELQ.dat EXCLUDE PATTERN ZELQ.zones EXCLUDE)
foreach(catalogue_file ZELQ.dat ZELQ.zones)
  install(CODE "
    # file(INSTALL) puts DESTDIR in front by itself; the checks need it written out.
    set(folder \"\${CMAKE_INSTALL_PREFIX}/${VINTORA_PROGRAM_DIR}\")
    set(staged \"\$ENV{DESTDIR}\${folder}\")
    set(shipped \"${CMAKE_SOURCE_DIR}/resources/program/${catalogue_file}\")
    set(name ${catalogue_file})
    if(EXISTS \"\${staged}/${catalogue_file}\")
      file(SHA256 \"\${staged}/${catalogue_file}\" installed)
      file(SHA256 \"\${shipped}\" new)
      if(NOT installed STREQUAL new)
        set(name ${catalogue_file}.new)
        message(STATUS \"Kept: \${staged}/${catalogue_file}, which differs from the shipped one; that one is ${catalogue_file}.new beside it\")
      endif()
    endif()
    file(INSTALL \"\${shipped}\" DESTINATION \"\${folder}\" RENAME \${name})
  ")
endforeach()

file(RELATIVE_PATH program_from_bin /${CMAKE_INSTALL_BINDIR} /${VINTORA_PROGRAM_DIR}/zelq)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
file(CREATE_LINK ${program_from_bin} ${CMAKE_BINARY_DIR}/packaging/zelq SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/packaging/zelq DESTINATION ${CMAKE_INSTALL_BINDIR})

# The desktop: menu entry, AppStream metainfo, icon, manual page. The screenshot's size
# in the metainfo is read from the README's picture.
set(screenshot ${CMAKE_SOURCE_DIR}/packaging/screenshot.png)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${screenshot})
file(READ ${screenshot} png_header LIMIT 24 HEX)
string(SUBSTRING ${png_header} 32 8 width_hex)
string(SUBSTRING ${png_header} 40 8 height_hex)
math(EXPR SCREENSHOT_WIDTH "0x${width_hex}")
math(EXPR SCREENSHOT_HEIGHT "0x${height_hex}")
set(VINTORA_METAINFO ${CMAKE_BINARY_DIR}/packaging/${VINTORA_ID}.metainfo.xml)
configure_file(${CMAKE_SOURCE_DIR}/packaging/${VINTORA_ID}.metainfo.xml.in ${VINTORA_METAINFO}
  @ONLY)
set(VINTORA_DESKTOP ${CMAKE_SOURCE_DIR}/packaging/${VINTORA_ID}.desktop)

install(FILES ${VINTORA_DESKTOP} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VINTORA_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/packaging/icons/hicolor
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# The manual page, compressed as Debian keeps them (no name or time in the header).
find_program(GZIP gzip REQUIRED)
set(manpage ${CMAKE_BINARY_DIR}/packaging/zelq.1.gz)
add_custom_command(OUTPUT ${manpage}
  COMMAND ${GZIP} -9n -c ${CMAKE_SOURCE_DIR}/packaging/zelq.1 > ${manpage}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/zelq.1 VERBATIM)
add_custom_target(manpage ALL DEPENDS ${manpage})
install(FILES ${manpage} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian package: cpack -G DEB in the build folder, or make package at the top.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vintora)
set(CPACK_PACKAGE_VENDOR "${VINTORA_MAKER}")
set(CPACK_PACKAGE_CONTACT "${VINTORA_MAKER} <support@dorvik.example>")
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
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
include(cmake/screenshot.cmake)

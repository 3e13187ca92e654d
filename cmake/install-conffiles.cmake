# Installs the files an administrator edits (see install.cmake), at install time, when
# the prefix is known. A file that was edited is never written over: installing again
# puts the shipped one beside it as NAME.new, as dpkg offers NAME.dpkg-dist.

function(vintora_install_kept shipped folder name)
  # file(INSTALL) puts DESTDIR in front by itself; the checks need it written out.
  set(staged "$ENV{DESTDIR}${folder}/${name}")
  set(as ${name})
  if(EXISTS "${staged}" AND NOT IS_SYMLINK "${staged}")
    file(SHA256 "${staged}" installed)
    file(SHA256 "${shipped}" new)
    if(NOT installed STREQUAL new)
      set(as ${name}.new)
      message(STATUS "Kept: ${staged}, which differs from the shipped file; that one is ${name}.new beside it")
    endif()
  endif()
  file(INSTALL "${shipped}" DESTINATION "${folder}" RENAME ${as})
endfunction()

set(program "${CMAKE_INSTALL_PREFIX}/${VINTORA_PROGRAM_DIR}")
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  foreach(name ${VINTORA_CONFFILES})
    vintora_install_kept("${VINTORA_CONFFILE_SOURCE}/${name}" /etc/${VINTORA_CONFFILE_DIR} ${name})
    # Absolute, as Debian links between top-level folders.
    set(link "$ENV{DESTDIR}${program}/${name}")
    file(MAKE_DIRECTORY "$ENV{DESTDIR}${program}")
    if(EXISTS "${link}" AND NOT IS_SYMLINK "${link}")
      file(RENAME "${link}" "${link}.old")
      message(STATUS "Moved: ${link}, now a link to /etc/${VINTORA_CONFFILE_DIR}/${name}, to ${name}.old")
    endif()
    file(CREATE_LINK /etc/${VINTORA_CONFFILE_DIR}/${name} "${link}" SYMBOLIC)
    message(STATUS "Installing: ${link} -> /etc/${VINTORA_CONFFILE_DIR}/${name}")
  endforeach()
  vintora_install_kept("${VINTORA_SYSTEM_SETTINGS}" /etc/xdg/ZELQ ZELQ.conf)
else()
  foreach(name ${VINTORA_CONFFILES})
    vintora_install_kept("${VINTORA_CONFFILE_SOURCE}/${name}" "${program}" ${name})
  endforeach()
endif()

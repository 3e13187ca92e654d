# Read by cpack when it makes the package. The package's file times, and the archives'
# own, are one instant: SOURCE_DATE_EPOCH when the caller sets it (as Debian's tools do),
# else the time of the sources' last commit, else the release's date for sources outside
# git. So the same commit makes the same package, byte for byte, whenever it is built.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch)
  find_program(VINTORA_GIT git)
  if(VINTORA_GIT)
    execute_process(COMMAND ${VINTORA_GIT} -C "${CPACK_VINTORA_SOURCE_DIR}" log -1 --format=%ct
      OUTPUT_VARIABLE epoch RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT status EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
      set(epoch)
    endif()
  endif()
  if(NOT epoch)
    set(epoch ${CPACK_VINTORA_RELEASE_EPOCH})
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()

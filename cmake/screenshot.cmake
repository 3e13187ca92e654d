# The tool that takes the program's picture for the README and the metainfo (make
# screenshots): the real program under Xvfb, with the end-to-end tests' X session.
find_library(SCREENSHOT_FAKETIME NAMES libfaketime.so.1 faketime
  PATHS /usr/lib/x86_64-linux-gnu/faketime /usr/lib/faketime /usr/lib64/faketime)
add_executable(vintora-screenshot EXCLUDE_FROM_ALL
  ${CMAKE_SOURCE_DIR}/packaging/screenshot/screenshot.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/xsession.cpp)
target_include_directories(vintora-screenshot PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(vintora-screenshot PRIVATE Qt6::Gui Qt6::Test)
set_target_properties(vintora-screenshot PROPERTIES RUNTIME_OUTPUT_DIRECTORY
  ${CMAKE_BINARY_DIR}/packaging)
add_custom_target(screenshots
  COMMAND vintora-screenshot $<TARGET_FILE:zelq> ${SCREENSHOT_FAKETIME}
    ${CMAKE_SOURCE_DIR}/packaging/screenshot.png ${CMAKE_SOURCE_DIR}/resources/program/zelq-planned.png
  DEPENDS vintora-screenshot zelq
  COMMENT "Taking the program's picture under Xvfb" VERBATIM)

# Checked builds, each in a build folder of its own (see the Makefile):
#   VINTORA_SANITIZE  every target with AddressSanitizer (leaks included) and UBSan, any
#                     report ending the run (make sanitize, GCC or clang);
#   VINTORA_FUZZ      the same sanitizers plus the libFuzzer targets of fuzz/ (make fuzz,
#                     clang only).
# Qt itself comes from the system, uninstrumented: ASan and UBSan check our code and
# what it hands to Qt, which is what we want to know.
option(VINTORA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(VINTORA_FUZZ "Build the libFuzzer targets (clang), sanitized" OFF)

if(VINTORA_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "VINTORA_FUZZ needs clang (libFuzzer): configure with CMAKE_CXX_COMPILER=clang++-14")
endif()

if(VINTORA_SANITIZE OR VINTORA_FUZZ)
  # GCC's "undefined" leaves float-cast-overflow out: a double beyond an int is exactly
  # what a reader of numbers from files can meet.
  set(vintora_sanitizers -fsanitize=address,undefined,float-cast-overflow)
  add_compile_options(${vintora_sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(${vintora_sanitizers} -fno-sanitize-recover=all)

  # The runtime's defaults, built into every executable, so that ctest, the program run
  # by hand and the program started by the end-to-end tests all check alike without a
  # variable set outside. ASAN_OPTIONS and friends in the environment still override.
  # LeakSanitizer's suppressions are compiled in, read when the program ends: a program
  # run as another user (the tests' nobody) may not be able to read the sources.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/lsan.supp)
  file(READ ${CMAKE_SOURCE_DIR}/cmake/lsan.supp lsan_suppressions)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/sanitizer/lsan-suppressions.h
    CONTENT "constexpr const char *LsanSuppressions = R\"supp(@lsan_suppressions@)supp\";\n"
    @ONLY)
  add_library(vintora_sanitizer_defaults OBJECT ${CMAKE_SOURCE_DIR}/cmake/sanitizer-defaults.cpp)
  target_include_directories(vintora_sanitizer_defaults PRIVATE ${CMAKE_BINARY_DIR}/sanitizer)
  target_compile_definitions(vintora_sanitizer_defaults PRIVATE
    VINTORA_UBSAN_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/cmake/ubsan.supp")
  link_libraries(vintora_sanitizer_defaults)
endif()

if(VINTORA_FUZZ)
  # The fuzzer's coverage hooks everywhere; its main() only in the fuzz targets (fuzz/).
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Shared build rules: warnings, sanitizers, and the two helpers every folder uses.

add_library(vexo_warnings INTERFACE)
target_compile_options(vexo_warnings INTERFACE -Wall -Wextra $<$<BOOL:${VEXO_WERROR}>:-Werror>)

if(VEXO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(VEXO_FUZZ)
  # Every library is instrumented for coverage so that the fuzzers see into it; the tests of the same build
  # (the sanitizer suite) link without libFuzzer, whose hooks the sanitizer runtime answers.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

# vexo_add_library(<name> SOURCES portable... [WINDOWS_SOURCES ...] [DEPS ...])
# A folder's library: its portable sources build everywhere, its Windows sources only in the Windows build.
# Include paths are relative to src/ ("container/SegmentHeader.h").
function(vexo_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;WINDOWS_SOURCES;DEPS;WINDOWS_DEPS" ${ARGN})
  set(sources ${ARG_SOURCES})
  if(VEXO_WINDOWS)
    list(APPEND sources ${ARG_WINDOWS_SOURCES})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE vexo_warnings)
  if(VEXO_WINDOWS AND ARG_WINDOWS_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_WINDOWS_DEPS})
  endif()
endfunction()

# Everything the test suite runs, so that a test run builds no benchmark nor fuzz target: each test binary
# joins it, and brings what it runs through its own add_dependencies.
add_custom_target(vexo_tests)

# vexo_add_test(<name> SOURCES ... [DEPS ...] [DISPLAY] [TIMEOUT s])
# A GoogleTest binary registered with CTest. Natively it runs directly; in the Windows build it runs
# under Wine through the cross-compiling emulator (cmake/Windows.cmake), DISPLAY ones under Xvfb.
function(vexo_add_test name)
  cmake_parse_arguments(ARG "DISPLAY" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  add_dependencies(vexo_tests ${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} vexo_gtest_main vexo_warnings)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(VEXO_WINDOWS)
    vexo_add_wine_test(${name} ${ARG_TIMEOUT} ${ARG_DISPLAY})
  else()
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
      ENVIRONMENT "VEXO_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endif()
endfunction()

# The portable libraries, for programs that may use any of them (the tool, fuzz targets, benchmarks).
set(VEXO_PORTABLE_LIBRARIES vexo_authoring vexo_playback vexo_menu vexo_subtitle vexo_container vexo_support)

# The one version number, project(VERSION), for the programs' --version.
add_library(vexo_version INTERFACE)
target_compile_definitions(vexo_version INTERFACE VEXO_VERSION="${PROJECT_VERSION}")

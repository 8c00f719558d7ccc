# The Windows build (mingw-w64): platform libraries, static runtime, GoogleTest from Debian's sources,
# and the tests run under Wine.

# Static runtime: every output imports system DLLs only.
foreach(kind EXE SHARED MODULE)
  string(APPEND CMAKE_${kind}_LINKER_FLAGS " -static -static-libgcc -static-libstdc++")
endforeach()
# After every library on the link line, so that the static libraries' references to the DirectShow GUIDs
# resolve (they are in libstrmiids, not libuuid).
set(CMAKE_CXX_STANDARD_LIBRARIES "-lstrmiids -lole32 -loleaut32 -luuid -ladvapi32 ${CMAKE_CXX_STANDARD_LIBRARIES}")
set(CMAKE_C_STANDARD_LIBRARIES "-lstrmiids -lole32 -loleaut32 -luuid -ladvapi32 ${CMAKE_C_STANDARD_LIBRARIES}")
# dshow.h would otherwise pull in strsafe.h, which poisons wcscpy, swprintf and friends.
add_compile_definitions(NO_DSHOW_STRSAFE)

set(VEXO_WINE_TEST ${PROJECT_SOURCE_DIR}/scripts/wine-test.sh)
set(VEXO_WINE_CACHE "${PROJECT_SOURCE_DIR}/build/wine-cache" CACHE PATH
    "Where the pristine Wine prefix is kept (shared by the 32- and 64-bit builds)")
# Any test that names a target as its command runs under Wine the same way.
set(CMAKE_CROSSCOMPILING_EMULATOR ${VEXO_WINE_TEST} --cache ${VEXO_WINE_CACHE} --)

# vexo_windows_gtest(): GoogleTest and GoogleMock built statically from Debian's source package, and
# vexo_gtest_main, whose main() ends the process only once every thread of it has started (under Wine a
# thread still starting at the end kills a process that has passed).
function(vexo_windows_gtest)
  set(src /usr/src/googletest)
  if(NOT EXISTS ${src}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${src} (Debian package googletest)")
  endif()
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_SHARED_LIBS OFF)
  add_subdirectory(${src} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  add_library(vexo_gtest_main STATIC ${PROJECT_SOURCE_DIR}/tests/win/support/TestMain.cpp)
  target_link_libraries(vexo_gtest_main PUBLIC gmock PRIVATE vexo_warnings)

  # Makes the pristine Wine prefix once before the tests that copy it.
  add_test(NAME wine_prefix COMMAND ${VEXO_WINE_TEST} --prepare --cache ${VEXO_WINE_CACHE})
  set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix TIMEOUT 300)
endfunction()

# vexo_add_wine_test(<name> <timeout> [DISPLAY]): runs the test binary under Wine in a fresh prefix.
function(vexo_add_wine_test name timeout)
  set(display "")
  if(ARGC GREATER 2 AND ARGV2)
    set(display --display)
  endif()
  # The runner's own limit is below CTest's, so that a hang is reported with the runner's diagnosis.
  math(EXPR ctest_timeout "${timeout} + 60")
  add_test(NAME ${name}
    COMMAND ${VEXO_WINE_TEST} --timeout ${timeout} ${display} --cache ${VEXO_WINE_CACHE}
            --workdir ${CMAKE_CURRENT_BINARY_DIR} -- $<TARGET_FILE:${name}> --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ctest_timeout} FIXTURES_REQUIRED wine_prefix
    ENVIRONMENT "VEXO_SOURCE_DIR=Z:${PROJECT_SOURCE_DIR}")
endfunction()

# vexo_widl(<file.idl> OUTPUT_DIR <dir> [HEADER] [PROXY] [IMPORTS <idl>...] [INCLUDE_DIRS <dir>...]): widl
# makes in <dir>, with HEADER, the header <name>.h (C++ and C) and the ids <name>_i.c; with PROXY the
# stubless proxy/stub code <name>_p.c for this build's bitness. The platform's IDL files (unknwn.idl ...)
# come from Wine's development package.
find_program(VEXO_WIDL NAMES ${VEXO_MINGW_TRIPLET}-widl widl REQUIRED)
find_path(VEXO_WIDL_PLATFORM_IDL unknwn.idl PATHS /usr/include/wine/wine/windows /usr/include/wine/windows
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
function(vexo_widl idl)
  cmake_parse_arguments(ARG "HEADER;PROXY" "OUTPUT_DIR" "IMPORTS;INCLUDE_DIRS" ${ARGN})
  get_filename_component(name ${idl} NAME_WE)
  get_filename_component(idl ${idl} ABSOLUTE)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(widl ${VEXO_WIDL} --win64)
  else()
    set(widl ${VEXO_WIDL} --win32)
  endif()
  list(APPEND widl -I${VEXO_WIDL_PLATFORM_IDL})
  foreach(dir ${ARG_INCLUDE_DIRS})
    list(APPEND widl -I${dir})
  endforeach()
  set(out ${ARG_OUTPUT_DIR}/${name})
  set(outputs "")
  set(commands "")
  if(ARG_HEADER)
    list(APPEND outputs ${out}.h ${out}_i.c)
    list(APPEND commands COMMAND ${widl} -h -o ${out}.h ${idl} COMMAND ${widl} -u -o ${out}_i.c ${idl})
  endif()
  if(ARG_PROXY)
    list(APPEND outputs ${out}_p.c)
    list(APPEND commands COMMAND ${widl} -p -Oif -o ${out}_p.c ${idl})
  endif()
  add_custom_command(OUTPUT ${outputs} ${commands} DEPENDS ${idl} ${ARG_IMPORTS}
    COMMENT "widl ${name}.idl" VERBATIM)
endfunction()

# The tests of the Windows build, run under Wine through the toolchain's emulator. Tests that
# are POSIX by nature stay with the Linux build: crash tests and lock tests that fork, the
# shell tests through the Linux opener (the Windows shell opens documents by association; its
# own lookups are checked through the recorder in util/exec_windows_test), the tests of the tool and of its host library (they start the tool with
# posix_spawn and use libpng; the Windows tool has a smoke test of its own, windows_tool) and
# the checks against Linux image programs.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${PODKIT_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(target gtest gtest_main gmock gmock_main)
    set_target_properties(${target} PROPERTIES COMPILE_OPTIONS "-w")
endforeach()
include(GoogleTest)

file(GLOB_RECURSE PODKIT_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
# Matched below the tests' folder only: the checkout's own path may hold any of these words.
list(TRANSFORM PODKIT_TEST_SOURCES REPLACE "^${CMAKE_CURRENT_SOURCE_DIR}/" "")
list(FILTER PODKIT_TEST_SOURCES EXCLUDE REGEX "^(install|helpers|tools|hostkit)/")
list(TRANSFORM PODKIT_TEST_SOURCES PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/")
list(FILTER PODKIT_TEST_SOURCES EXCLUDE REGEX
     "/pod/edit_crash_test|/pod/edit_lock_test|/platform/shell_test|/util/shell_test|/picture/interop_test")
# podkit mount is not built for Windows.
file(GLOB PODKIT_MOUNT_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/mount/*.cpp)
if(PODKIT_MOUNT_TEST_SOURCES)
    list(REMOVE_ITEM PODKIT_TEST_SOURCES ${PODKIT_MOUNT_TEST_SOURCES})
endif()

# A program the shell tests start: it records its working directory, arguments, own path and
# show command.
add_executable(podkit_recorder helpers/recorder.cpp)

add_executable(podkit_tests ${PODKIT_TEST_SOURCES})
target_include_directories(podkit_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(podkit_tests PRIVATE podkit_static podkit_tooling GTest::gtest_main
                      GTest::gmock)
target_compile_definitions(podkit_tests PRIVATE PODKIT_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
                           PODKIT_DLL="$<TARGET_FILE:podkit>"
                           PODKIT_RECORDER="$<TARGET_FILE:podkit_recorder>")
# The unload tests load podkit.dll as a host does.
add_dependencies(podkit_tests podkit podkit_recorder)
# Listed when ctest runs, so that building needs no Wine.
gtest_discover_tests(podkit_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                     PROPERTIES TIMEOUT 300)

# The host kit's shared library exports exactly the functions of its C interface.
add_test(NAME exported_host_symbols
         COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:podkit_host>
                 -DHEADERS=${CMAKE_SOURCE_DIR}/include/podkit/hostkit.h
                 -DREADER=podkit_read_host_exports -DMODULE=${CMAKE_SOURCE_DIR}/cmake/exports.cmake
                 -DOBJDUMP=${CMAKE_OBJDUMP}
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/install/check_exports.cmake)

# The DLL exports exactly the names its headers declare.
add_test(NAME exported_symbols
         COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:podkit>
                 "-DHEADERS=${PODKIT_HEADERS}" -DMODULE=${CMAKE_SOURCE_DIR}/cmake/exports.cmake
                 -DOBJDUMP=${CMAKE_OBJDUMP}
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/install/check_exports.cmake)

# The tool: a round trip through the commands the Windows build has, and a refused one.
add_test(NAME windows_tool
         COMMAND ${CMAKE_COMMAND} "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
                 -DTOOL=$<TARGET_FILE:podkit_cli>
                 -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/windows_tool
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/install/check_windows_tool.cmake)

# What the Windows build takes from the build machine: header-only libraries, copied into the
# build tree so that the cross compiler never searches the machine's own /usr/include.
set(PODKIT_HOST_INCLUDE /usr/include CACHE PATH "Where the build machine keeps CLI11 and stb")
set(PODKIT_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
if(EXISTS ${PODKIT_HOST_INCLUDE}/CLI/CLI.hpp)
    file(COPY ${PODKIT_HOST_INCLUDE}/CLI DESTINATION ${PODKIT_HOST_HEADERS})
    add_library(CLI11::CLI11 INTERFACE IMPORTED)
    target_include_directories(CLI11::CLI11 INTERFACE ${PODKIT_HOST_HEADERS})
endif()
if(EXISTS ${PODKIT_HOST_INCLUDE}/stb/stb_image.h)
    file(COPY ${PODKIT_HOST_INCLUDE}/stb/stb_image.h ${PODKIT_HOST_INCLUDE}/stb/stb_image_write.h
         DESTINATION ${PODKIT_HOST_HEADERS}/stb)
    add_library(podkit_stb INTERFACE)
    target_include_directories(podkit_stb SYSTEM INTERFACE ${PODKIT_HOST_HEADERS})
endif()

# GoogleTest from its source, as Debian ships it, built with the cross compiler.
set(PODKIT_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source tree")

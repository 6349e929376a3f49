# Installs the build into a fresh prefix, then builds a small C program against it twice:
# through find_package(podkit) and through pkg-config, and runs both on the demo archive; and
# builds and runs the README's C example the way the README says.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
    endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(path lib/libpodkit.so include/podkit/podkit.h include/podkit/host.h bin/podkit
        lib/libpodkit-host.so include/podkit/hostkit.h lib/pkgconfig/podkit-host.pc
        lib/cmake/podkit/podkitConfig.cmake lib/pkgconfig/podkit.pc
        share/bash-completion/completions/podkit share/zsh/site-functions/_podkit
        share/man/man1/podkit.1)
    if(NOT EXISTS ${prefix}/${path})
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endforeach()

set(demo ${WORK_DIR}/demo.pod)
run(${prefix}/bin/podkit demo ${demo})

# find_package
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/consumer -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run(${WORK_DIR}/consumer/consumer ${demo})
run(${prefix}/bin/podkit demo ${WORK_DIR}/demo2.pod)
execute_process(COMMAND ${WORK_DIR}/consumer/host_consumer ${demo} ${WORK_DIR}/demo2.pod
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out MATCHES "ART\\\\SKY.RAW: 64000 bytes, read 16")
    message(FATAL_ERROR "the host kit's consumer failed: ${out}${err}")
endif()

# pkg-config
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
execute_process(COMMAND pkg-config --cflags --libs podkit OUTPUT_VARIABLE flags
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status MATCHES "^[0-9]+$")
    message(FATAL_ERROR "pkg-config cannot be run (${status}); scripts/deps.sh build installs it")
elseif(NOT status EQUAL 0)
    message(FATAL_ERROR "pkg-config does not know podkit")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
run(cc ${SOURCE_DIR}/consumer.c ${flags} -Wl,-rpath,${prefix}/lib -o ${WORK_DIR}/consumer_pc)
run(${WORK_DIR}/consumer_pc ${demo})
execute_process(COMMAND pkg-config --cflags --libs podkit-host OUTPUT_VARIABLE host_flags
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "pkg-config does not know podkit-host")
endif()
separate_arguments(host_flags UNIX_COMMAND "${host_flags}")
run(cc ${SOURCE_DIR}/host_consumer.c ${host_flags} -Wl,-rpath,${prefix}/lib
    -o ${WORK_DIR}/host_consumer_pc)
run(${WORK_DIR}/host_consumer_pc ${demo} ${WORK_DIR}/demo2.pod)

# The README's example, as a reader copies it: built with the README's command, run in the
# folder that holds demo.pod.
if(README)
    file(READ ${README} readme)
    string(REGEX MATCH "## Using the library from C\n\n(    [^\n]*\n|\n)+" example "${readme}")
    string(REGEX REPLACE "^## Using the library from C\n" "" example "${example}")
    string(REGEX REPLACE "\n    " "\n" example "\n${example}")
    if(NOT example MATCHES "PODINITDIR")
        message(FATAL_ERROR "no C example found in ${README}")
    endif()
    file(WRITE ${WORK_DIR}/readme_example.c "${example}")
    run(cc ${WORK_DIR}/readme_example.c ${flags} -Wl,-rpath,${prefix}/lib
        -o ${WORK_DIR}/readme_example)
    execute_process(COMMAND ${WORK_DIR}/readme_example WORKING_DIRECTORY ${WORK_DIR}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0 OR NOT out MATCHES "1: 64000 bytes at 1292")
        message(FATAL_ERROR "the README's example failed: ${out}${err}")
    endif()
endif()

# The Python package, from the prefix's site-packages, finds the library of its own prefix.
if(PYTHON)
    file(GLOB package ${prefix}/lib/python3*/site-packages/podkit/__init__.py)
    if(NOT package)
        message(FATAL_ERROR "not installed: the Python package")
    endif()
    get_filename_component(site ${package} DIRECTORY)
    get_filename_component(site ${site} DIRECTORY)
    set(ENV{PYTHONPATH} ${site})
    unset(ENV{PODKIT_LIBRARY})
    run(${PYTHON} -B -c "import podkit, sys
with podkit.Archive(sys.argv[1]) as pod:
    assert pod.entry('art/sky.raw').size == 64000, pod.entries
    assert podkit._library.lib()._name.startswith(sys.argv[2]), podkit._library.lib()._name"
        ${demo} ${prefix}/lib/)
endif()

# The shared library and the tool load neither SDL2 nor libpng at start: the sound player opens
# SDL2 at the first sound and hostkit opens libpng at the first PNG, so that programs that never
# play a sound or handle a PNG do not pay for them and the libraries they pull in.
foreach(file IN LISTS FILES)
    execute_process(COMMAND readelf -d ${file} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "readelf failed on ${file}")
    endif()
    foreach(library SDL png)
        if(listing MATCHES "NEEDED[^\n]*${library}")
            message(FATAL_ERROR "${file} needs ${library} when it is loaded")
        endif()
    endforeach()
endforeach()
message(STATUS "no SDL2 and no libpng needed at load time")

# The shared library and the tool load no SDL2 at start: the sound player opens it at the first
# sound, so that programs that never play one do not pay for it and the libraries it pulls in.
foreach(file IN LISTS FILES)
    execute_process(COMMAND readelf -d ${file} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "readelf failed on ${file}")
    endif()
    if(listing MATCHES "NEEDED[^\n]*SDL")
        message(FATAL_ERROR "${file} needs SDL2 when it is loaded")
    endif()
endforeach()
message(STATUS "no SDL2 needed at load time")

# The result texts are taken from the comments of the POD_ERR_ constants: a comment that wraps
# or holds a semicolon comes through whole, and a constant without its comment stops the build.
include(${MODULE})
set(dir ${WORK_DIR})
file(REMOVE_RECURSE ${dir})

file(WRITE ${dir}/good.h "/** one line */\n#define POD_ERR_ONE (-2)\n"
     "/** wrapped over\n * two lines; with a semicolon */\n#define POD_ERR_TWO (-3)\n")
podkit_write_result_texts(${dir}/good.h ${dir}/good.inc)
file(READ ${dir}/good.inc table)
foreach(row "{POD_ERR_ONE, \"one line\"}," "{POD_ERR_TWO, \"wrapped over two lines; with a semicolon\"},")
    string(FIND "${table}" "${row}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "missing row ${row} in:\n${table}")
    endif()
endforeach()

file(WRITE ${dir}/bad.h "/** one line */\n#define POD_ERR_ONE (-2)\n#define POD_ERR_BARE (-3)\n")
file(WRITE ${dir}/bad.cmake "include(${MODULE})\npodkit_write_result_texts(${dir}/bad.h ${dir}/bad.inc)\n")
execute_process(COMMAND ${CMAKE_COMMAND} -P ${dir}/bad.cmake RESULT_VARIABLE status
                OUTPUT_QUIET ERROR_QUIET)
if(status EQUAL 0)
    message(FATAL_ERROR "a constant without its text was accepted")
endif()

# Reads the exported names from the public headers: every function declared with PODKIT_API
# (the formatter may break a declaration between its return type and its name). The return type
# stays on the line of PODKIT_API, so that names mentioned in comments are never taken.
function(podkit_read_exports out_var)
    set(names)
    foreach(header IN LISTS ARGN)
        file(READ "${header}" text)
        string(REGEX MATCHALL "PODKIT_API [A-Za-z0-9_ *]*[ \n*]([A-Z0-9_]+)\\(" decls "${text}")
        foreach(decl IN LISTS decls)
            string(REGEX REPLACE ".*[ \n*]([A-Z0-9_]+)\\($" "\\1" name "${decl}")
            list(APPEND names "${name}")
        endforeach()
    endforeach()
    list(SORT names)
    set(${out_var} "${names}" PARENT_SCOPE)
endfunction()

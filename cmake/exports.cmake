# Reads the names of the functions a header declares with MACRO (the formatter may break a
# declaration between its return type and its name). The return type stays on the line of the
# macro, so that names mentioned in comments are never taken. NAME_CHARS is the regular
# expression class of a name's characters.
function(podkit_read_declared out_var macro name_chars)
    set(names)
    foreach(header IN LISTS ARGN)
        file(READ "${header}" text)
        string(REGEX MATCHALL "${macro} [A-Za-z0-9_ *]*[ \n*](${name_chars}+)\\(" decls "${text}")
        foreach(decl IN LISTS decls)
            string(REGEX REPLACE ".*[ \n*](${name_chars}+)\\($" "\\1" name "${decl}")
            list(APPEND names "${name}")
        endforeach()
    endforeach()
    list(SORT names)
    set(${out_var} "${names}" PARENT_SCOPE)
endfunction()

# The library's exports: every function of the public headers declared with PODKIT_API.
function(podkit_read_exports out_var)
    podkit_read_declared(names PODKIT_API "[A-Z0-9_]" ${ARGN})
    set(${out_var} "${names}" PARENT_SCOPE)
endfunction()

# The host kit's C interface: every function declared with PODKIT_HOST_API.
function(podkit_read_host_exports out_var)
    podkit_read_declared(names PODKIT_HOST_API "[a-z0-9_]" ${ARGN})
    set(${out_var} "${names}" PARENT_SCOPE)
endfunction()

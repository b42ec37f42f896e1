# Fails when an include under ROOT points the wrong way:
#
#     library/  heat_exchanger/  ──▶  host/  ◀──  standin/  ──▶  Open CASCADE, ECL

function(check_folder folder other_headers)
    file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/${folder}/*.[ch]pp)
    foreach(file IN LISTS files)
        set(allowed "<[a-z_]+>|\"(host|${folder})/[a-z0-9_/]+\\.[a-z.]+\"${other_headers}")
        if(file MATCHES "^standin/geometry/")
            string(APPEND allowed "|<[A-Za-z0-9_]+\\.hxx>")
        elseif(file MATCHES "^standin/lisp/")
            string(APPEND allowed "|<ecl/ecl\\.h>")
        endif()
        file(STRINGS ${ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include")
        foreach(include IN LISTS includes)
            if(NOT include MATCHES "^#include (${allowed})")
                message(SEND_ERROR "${file} may not have: ${include}")
            endif()
        endforeach()
    endforeach()
endfunction()

check_folder(host "")
check_folder(library "")
check_folder(heat_exchanger "")
check_folder(standin "|<(sys/|editline/)?[a-z]+\\.h>|<CLI/CLI\\.hpp>")

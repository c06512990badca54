# ampertrace_warnings(<target>): the project's warning set for one target.
function(ampertrace_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
    if(AMPERTRACE_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# ampertrace_window_code(<target>): a library of windows, built with the
# toolkit's headers precompiled once for all such libraries.
function(ampertrace_window_code target)
    target_precompile_headers(${target} REUSE_FROM ampertrace_window_headers)
endfunction()

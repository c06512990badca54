# ampertrace_warnings(<target>): the project's warning set for one target.
function(ampertrace_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
    if(AMPERTRACE_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

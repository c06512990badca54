# ampertrace_window_code(<target>): a library of windows, built with the
# toolkit's headers precompiled once for all such libraries.
function(ampertrace_window_code target)
    target_precompile_headers(${target} REUSE_FROM ampertrace_window_headers)
endfunction()

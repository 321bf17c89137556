# Writes OUTPUT from TEMPLATE with the project's VERSION and the commit SOURCE was built from,
# at every build: the header changes (and what includes it is built again) only when they do.
execute_process(COMMAND git -C "${SOURCE}" rev-parse --short=12 HEAD
                OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE failed ERROR_QUIET)
if(failed OR commit STREQUAL "")
    set(commit "unknown commit")
else()
    # Sources changed since that commit say so.
    execute_process(COMMAND git -C "${SOURCE}" diff --quiet HEAD RESULT_VARIABLE changed
                    ERROR_QUIET)
    if(changed)
        string(APPEND commit ", changed")
    endif()
endif()
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)

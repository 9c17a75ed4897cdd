# Warnings for our own sources only; JUCE's module sources keep their own flags.
function(tamborix_enable_warnings target)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra>)
endfunction()

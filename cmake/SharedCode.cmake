# Tests and benchmarks link the plugin's shared code. JUCE's modules are
# interface libraries that carry their sources, so linking them again would
# compile JUCE a second time: take only the include paths and definitions.
function(tamborix_use_shared_code target)
    target_link_libraries(${target} PRIVATE Tamborix juce::juce_recommended_config_flags)
    target_include_directories(${target} PRIVATE
        ${CMAKE_SOURCE_DIR}
        $<TARGET_PROPERTY:Tamborix,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Tamborix,COMPILE_DEFINITIONS>)
endfunction()

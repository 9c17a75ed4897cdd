# `cmake --build build --target install-plugins` copies the LV2 and VST3
# bundles into the user's plugin folders (~/.lv2 and ~/.vst3).
add_custom_target(install-plugins
    COMMAND ${CMAKE_COMMAND} -E make_directory "$ENV{HOME}/.lv2" "$ENV{HOME}/.vst3"
    COMMAND ${CMAKE_COMMAND} -E rm -rf "$ENV{HOME}/.lv2/Tamborix.lv2" "$ENV{HOME}/.vst3/Tamborix.vst3"
    COMMAND ${CMAKE_COMMAND} -E copy_directory "$<TARGET_PROPERTY:Tamborix_LV2,JUCE_PLUGIN_ARTEFACT_FILE>" "$ENV{HOME}/.lv2/Tamborix.lv2"
    COMMAND ${CMAKE_COMMAND} -E copy_directory "$<TARGET_PROPERTY:Tamborix_VST3,JUCE_PLUGIN_ARTEFACT_FILE>" "$ENV{HOME}/.vst3/Tamborix.vst3"
    DEPENDS Tamborix_LV2 Tamborix_VST3
    COMMENT "Installing Tamborix.lv2 into ~/.lv2 and Tamborix.vst3 into ~/.vst3")

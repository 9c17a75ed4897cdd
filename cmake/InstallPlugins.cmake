# `cmake --build build --target install-plugins` copies the LV2 and VST3
# bundles into the plugin folders of whoever runs it (~/.lv2 and ~/.vst3).
# The copying is a script run by the target: HOME is read when the target
# runs, not when CMake configures, so a build tree configured by one user
# installs into the home of the user who builds the target. JUCE's artefact
# property holds generator expressions of its own, so it is evaluated once
# more to become a real path.
add_custom_target(install-plugins
    COMMAND ${CMAKE_COMMAND}
        "-DTAMBORIX_LV2_BUNDLE=$<GENEX_EVAL:$<TARGET_PROPERTY:Tamborix_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>"
        "-DTAMBORIX_VST3_BUNDLE=$<GENEX_EVAL:$<TARGET_PROPERTY:Tamborix_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>"
        -P ${CMAKE_CURRENT_LIST_DIR}/InstallPluginBundles.cmake
    DEPENDS Tamborix_LV2 Tamborix_VST3
    VERBATIM)

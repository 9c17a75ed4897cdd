# JUCE comes as Debian's module sources plus the CMake API files that
# scripts/install-deps.sh unpacks into .deps. The packaged config would import
# a prebuilt juceaide that cannot run on this system, so the modules are added
# directly and nothing here may call juceaide (no juce_add_binary_data, no
# juce_generate_juce_header).
set(TAMBORIX_JUCE_CMAKE_DIR "${CMAKE_SOURCE_DIR}/.deps/juce-cmake" CACHE PATH "JUCE CMake API files")
set(JUCE_MODULES_DIR "/usr/share/juce/modules" CACHE PATH "JUCE module sources")
set(TAMBORIX_LV2_URI "urn:tamborix:tamborix" CACHE STRING "LV2 plugin URI")

if(NOT EXISTS "${TAMBORIX_JUCE_CMAKE_DIR}/JUCEUtils.cmake")
    message(FATAL_ERROR "JUCE CMake files not found in ${TAMBORIX_JUCE_CMAKE_DIR}: run scripts/install-deps.sh")
endif()

include("${TAMBORIX_JUCE_CMAKE_DIR}/JUCEModuleSupport.cmake")
include("${TAMBORIX_JUCE_CMAKE_DIR}/JUCEUtils.cmake")

juce_add_modules(ALIAS_NAMESPACE juce
    "${JUCE_MODULES_DIR}/juce_core"
    "${JUCE_MODULES_DIR}/juce_events"
    "${JUCE_MODULES_DIR}/juce_data_structures"
    "${JUCE_MODULES_DIR}/juce_graphics"
    "${JUCE_MODULES_DIR}/juce_gui_basics"
    "${JUCE_MODULES_DIR}/juce_gui_extra"
    "${JUCE_MODULES_DIR}/juce_audio_basics"
    "${JUCE_MODULES_DIR}/juce_audio_devices"
    "${JUCE_MODULES_DIR}/juce_audio_formats"
    "${JUCE_MODULES_DIR}/juce_audio_processors"
    "${JUCE_MODULES_DIR}/juce_audio_utils"
    "${JUCE_MODULES_DIR}/juce_audio_plugin_client")

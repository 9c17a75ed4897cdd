# JUCE 8.0.6's LV2 wrapper takes the quarter-note position only from
# time:beat, and takes time:beat and time:beatsPerMinute as quarter notes,
# though LV2 counts both in the meter's beat unit. Ardour never sends time:beat:
# it gives the position as time:bar and time:barBeat. The wrapper is compiled
# from a copy in the build tree with a small patch that counts in quarter notes
# and also reads bar and beat-in-bar (marking such a position with the bar count
# and the bar's start); the patch is refused when the JUCE here is not the one it
# was written for.
set(tamborix_lv2_patch "${CMAKE_SOURCE_DIR}/cmake/patches/juce-8.0.6-lv2-position-from-bar-and-beat.patch")
set(tamborix_lv2_patch_juce_version "8.0.6")
set(tamborix_juce_version_header "${JUCE_MODULES_DIR}/juce_core/system/juce_StandardHeader.h")

find_program(TAMBORIX_PATCH patch REQUIRED)

file(STRINGS "${tamborix_juce_version_header}" juce_version_lines
     REGEX "^#define JUCE_(MAJOR_VERSION|MINOR_VERSION|BUILDNUMBER) ")
set(juce_version_parts)
foreach(line IN LISTS juce_version_lines)
    string(REGEX REPLACE "^#define JUCE_[A-Z_]+ +([0-9]+).*$" "\\1" part "${line}")
    list(APPEND juce_version_parts "${part}")
endforeach()
list(JOIN juce_version_parts "." juce_found_version)
if(NOT juce_found_version STREQUAL tamborix_lv2_patch_juce_version)
    message(FATAL_ERROR "The LV2 wrapper patch ${tamborix_lv2_patch} was written for JUCE "
                        "${tamborix_lv2_patch_juce_version}, but JUCE here is ${juce_found_version}: "
                        "read that JUCE's juce_audio_plugin_client_LV2.cpp (PlayHead::readNewInfo) "
                        "and renew or drop the patch.")
endif()

get_target_property(tamborix_all_lv2_sources juce_audio_plugin_client_LV2 INTERFACE_SOURCES)
set(tamborix_lv2_sources ${tamborix_all_lv2_sources})
list(FILTER tamborix_lv2_sources INCLUDE REGEX "juce_audio_plugin_client_LV2\\.cpp$")
list(LENGTH tamborix_lv2_sources tamborix_lv2_source_count)
if(NOT tamborix_lv2_source_count EQUAL 1)
    message(FATAL_ERROR "Expected one LV2 wrapper source in JUCE's juce_audio_plugin_client_LV2 target, "
                        "found: ${tamborix_lv2_sources}")
endif()

# A new JUCE, a changed wrapper or a changed patch must configure again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${tamborix_lv2_patch}" "${tamborix_juce_version_header}" "${tamborix_lv2_sources}")

# The patch must apply exactly as written (no fuzz); the copy is only replaced
# when it changes, so that configuring again does not rebuild the wrapper.
set(tamborix_patched_lv2 "${CMAKE_BINARY_DIR}/juce-patched/juce_audio_plugin_client_LV2.cpp")
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/juce-patched")
execute_process(
    COMMAND "${TAMBORIX_PATCH}" --silent --force --fuzz=0 --output=${tamborix_patched_lv2}.new
            ${tamborix_lv2_sources} ${tamborix_lv2_patch}
    RESULT_VARIABLE tamborix_patch_result
    OUTPUT_VARIABLE tamborix_patch_output
    ERROR_VARIABLE tamborix_patch_output)
if(NOT tamborix_patch_result EQUAL 0)
    message(FATAL_ERROR "The LV2 wrapper patch does not apply to ${tamborix_lv2_sources}:\n${tamborix_patch_output}")
endif()
file(COPY_FILE "${tamborix_patched_lv2}.new" "${tamborix_patched_lv2}" ONLY_IF_DIFFERENT)
file(REMOVE "${tamborix_patched_lv2}.new")

list(TRANSFORM tamborix_all_lv2_sources REPLACE "^.*juce_audio_plugin_client_LV2\\.cpp$" "${tamborix_patched_lv2}")
set_property(TARGET juce_audio_plugin_client_LV2 PROPERTY INTERFACE_SOURCES ${tamborix_all_lv2_sources})

# Run by the install-plugins target (cmake -P): copies the built bundles into
# $HOME/.lv2 and $HOME/.vst3, each replacing an older copy whole, so no file
# of an earlier build lingers inside a bundle.

foreach(bundle TAMBORIX_LV2_BUNDLE TAMBORIX_VST3_BUNDLE)
    if(NOT IS_DIRECTORY "${${bundle}}")
        message(FATAL_ERROR "install-plugins: no built bundle at '${${bundle}}'")
    endif()
endforeach()

set(home "$ENV{HOME}")
if(home STREQUAL "" OR NOT IS_DIRECTORY "${home}")
    message(FATAL_ERROR "install-plugins: HOME ('${home}') is not a folder to install into")
endif()

foreach(pair "TAMBORIX_LV2_BUNDLE;.lv2" "TAMBORIX_VST3_BUNDLE;.vst3")
    list(GET pair 0 bundle)
    list(GET pair 1 folder)
    set(source "${${bundle}}")
    get_filename_component(name "${source}" NAME)
    set(destination "${home}/${folder}")
    file(MAKE_DIRECTORY "${destination}")
    file(REMOVE_RECURSE "${destination}/${name}")
    file(COPY "${source}" DESTINATION "${destination}")
    message(STATUS "Installed ${name} into ${destination}/${name}")
endforeach()

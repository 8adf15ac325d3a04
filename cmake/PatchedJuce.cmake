# Debian's JUCE 7.0.5, found as find_package(JUCE) finds it, except that its
# module tree is compiled from a copy in the build folder with the patches in
# cmake/juce-patches applied (each patch file says what it mends). The copy is
# made again whenever the installed modules or a patch change.

find_file(DRV9_JUCE_CONFIG JUCEConfig.cmake
    PATH_SUFFIXES lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake/JUCE-7.0.5 lib/cmake/JUCE-7.0.5
    REQUIRED)
get_filename_component(drv9_juce_config_dir "${DRV9_JUCE_CONFIG}" DIRECTORY)
file(READ "${DRV9_JUCE_CONFIG}" drv9_juce_config)
if(NOT drv9_juce_config MATCHES "set\\(JUCE_MODULES_DIR \"([^\"]+)\"")
    message(FATAL_ERROR "${DRV9_JUCE_CONFIG} does not name its module folder")
endif()
set(drv9_juce_installed_modules "${CMAKE_MATCH_1}")

file(GLOB drv9_juce_patches ${CMAKE_CURRENT_LIST_DIR}/juce-patches/*.patch)
list(SORT drv9_juce_patches)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${drv9_juce_patches} ${DRV9_JUCE_CONFIG})

set(drv9_juce_root "${CMAKE_BINARY_DIR}/juce")
set(DRV9_JUCE_PATCHED_MODULES "${drv9_juce_root}/modules")
# What the copy was made from: the installed package's version and every patch.
execute_process(COMMAND dpkg-query -W -f=\${Version} juce-modules-source
    OUTPUT_VARIABLE drv9_juce_package ERROR_QUIET)
set(drv9_juce_stamp "${drv9_juce_installed_modules} ${drv9_juce_package}")
foreach(p IN LISTS drv9_juce_patches)
    file(SHA256 "${p}" h)
    string(APPEND drv9_juce_stamp "\n${h}")
endforeach()
set(drv9_juce_old_stamp "")
if(EXISTS "${drv9_juce_root}/stamp")
    file(READ "${drv9_juce_root}/stamp" drv9_juce_old_stamp)
endif()
if(NOT drv9_juce_old_stamp STREQUAL drv9_juce_stamp)
    message(STATUS "Copying the JUCE modules to ${DRV9_JUCE_PATCHED_MODULES} and patching them")
    find_program(DRV9_PATCH patch REQUIRED)
    # The copy keeps the installed files' times: a file that an earlier copy
    # patched and this one does not must look new to the build all the same.
    set(drv9_juce_touched "")
    if(EXISTS "${drv9_juce_root}/patched-files")
        file(STRINGS "${drv9_juce_root}/patched-files" drv9_juce_touched)
    endif()
    file(REMOVE_RECURSE "${drv9_juce_root}")
    file(COPY "${drv9_juce_installed_modules}/" DESTINATION "${DRV9_JUCE_PATCHED_MODULES}")
    set(drv9_juce_patched "")
    foreach(p IN LISTS drv9_juce_patches)
        execute_process(COMMAND ${DRV9_PATCH} -p1 --forward --batch --input "${p}"
            WORKING_DIRECTORY "${DRV9_JUCE_PATCHED_MODULES}"
            RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
        if(NOT rc EQUAL 0)
            file(REMOVE_RECURSE "${drv9_juce_root}")
            message(FATAL_ERROR "The JUCE patch ${p} does not apply to ${drv9_juce_installed_modules}:\n${out}")
        endif()
        file(STRINGS "${p}" targets REGEX "^\\+\\+\\+ b/")
        foreach(t IN LISTS targets)
            string(REGEX REPLACE "^\\+\\+\\+ b/([^\t ]+).*" "\\1" t "${t}")
            list(APPEND drv9_juce_patched "${t}")
        endforeach()
    endforeach()
    list(APPEND drv9_juce_touched ${drv9_juce_patched})
    list(REMOVE_DUPLICATES drv9_juce_touched)
    foreach(t IN LISTS drv9_juce_touched)
        if(EXISTS "${DRV9_JUCE_PATCHED_MODULES}/${t}")
            file(TOUCH "${DRV9_JUCE_PATCHED_MODULES}/${t}")
        endif()
    endforeach()
    string(REPLACE ";" "\n" drv9_juce_patched "${drv9_juce_patched}")
    file(WRITE "${drv9_juce_root}/patched-files" "${drv9_juce_patched}\n")
    file(WRITE "${drv9_juce_root}/stamp" "${drv9_juce_stamp}")
endif()

# The package's own config file, pointed at the patched copy; its helper
# scripts still come from the installed package.
string(REPLACE "${drv9_juce_installed_modules}" "${DRV9_JUCE_PATCHED_MODULES}"
    drv9_juce_config "${drv9_juce_config}")
string(REPLACE "\${CMAKE_CURRENT_LIST_DIR}" "${drv9_juce_config_dir}"
    drv9_juce_config "${drv9_juce_config}")
file(WRITE "${drv9_juce_root}/cmake/JUCEConfig.cmake" "${drv9_juce_config}")
configure_file("${drv9_juce_config_dir}/JUCEConfigVersion.cmake"
    "${drv9_juce_root}/cmake/JUCEConfigVersion.cmake" COPYONLY)
# A build folder configured before the patches came in has JUCE_DIR cached at the
# installed package: point it at the patched copy, or find_package keeps the old one.
set(JUCE_DIR "${drv9_juce_root}/cmake" CACHE PATH "The patched JUCE package" FORCE)
find_package(JUCE 7.0.5 CONFIG REQUIRED NO_DEFAULT_PATH PATHS "${drv9_juce_root}/cmake")

# The Debian package of DRV9 (CPack, DEB generator): the standalone app on the
# PATH with its desktop entry and icon, the VST3 bundle in /usr/lib/vst3 and
# the LV2 bundle in /usr/lib/lv2, where Linux hosts look. tools/package.sh
# builds it: build/drv9_1.0.3_amd64.deb.

# The application icon's PNG sizes, rendered from its SVG through JUCE
# (committed in resources/desktop/; regenerate with
# build/drv9_icon_render resources/desktop/drv9.svg resources/desktop).
add_executable(drv9_icon_render tools/icon/RenderIcon.cpp)
target_link_libraries(drv9_icon_render PRIVATE drv9_juce_usage drv9_warnings)

if(TARGET DRV9_Standalone AND TARGET DRV9_VST3 AND TARGET DRV9_LV2)
    install(PROGRAMS "$<TARGET_FILE:DRV9_Standalone>" DESTINATION bin RENAME drv9)
    install(DIRECTORY "${CMAKE_BINARY_DIR}/DRV9_artefacts/$<CONFIG>/VST3/DRV9.vst3" DESTINATION lib/vst3
            USE_SOURCE_PERMISSIONS)
    install(DIRECTORY "$<TARGET_FILE_DIR:DRV9_LV2>" DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)
    install(FILES resources/desktop/drv9.desktop DESTINATION share/applications
            RENAME audio.quendal.drv9.desktop)
    install(FILES resources/desktop/drv9.svg DESTINATION share/icons/hicolor/scalable/apps)
    foreach(size 48 128 256)
        install(FILES resources/desktop/drv9-${size}.png DESTINATION share/icons/hicolor/${size}x${size}/apps
                RENAME drv9.png)
    endforeach()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME drv9)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quendal")
set(CPACK_PACKAGE_CONTACT "Quendal")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Semi-modular ambient drone synthesizer (standalone, VST3, LV2)")
set(CPACK_PACKAGE_DESCRIPTION "DRV9 has eight fixed voices, a ten-channel mixer, filters, a dual effector,
a modulation row, a touch keyboard and a 62-jack patch bay. This package holds
the standalone application (drv9), the VST3 plug-in and the LV2 plug-in.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://quendal.audio")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quendal")
# Runtime dependencies: the Debian packages of the libraries the three
# programs link (dpkg-shlibdeps), plus the X libraries JUCE opens at run time
# to show a window, and a font for its text. The standalone app links the
# JACK client library and liblo (its JACK client and session support), which
# dpkg-shlibdeps lists; a JACK server is up to the user (JACK2, or PipeWire's
# JACK), with the ALSA-to-JACK MIDI bridge suggested for ALSA MIDI devices
# under JACK2 (see the README).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libx11-6, libxext6, libxrandr2, libxinerama1, libxcursor1, libxrender1, fonts-dejavu-core | fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack0")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2, a2jmidid")
set(CPACK_STRIP_FILES ON)
include(CPack)

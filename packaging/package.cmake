# The desktop package: `cmake --install` lays the game out as a Linux desktop expects under the
# prefix (bin/jellylive, share/jellylive/assets, the menu entry, hicolor icons, AppStream
# metainfo); `cpack` wraps the same tree as a .deb and a .tar.gz. The installed binary finds its
# assets from its own place (bin/../share/jellylive), whatever folder it is started from.
include(GNUInstallDirs)
set(JL_APP_ID org.jellylive.JellyLive)

install(TARGETS jellylive RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# What the game reads at run time; the atlas's vector sources (assets/art) and READMEs stay behind.
set(JL_DATA ${CMAKE_INSTALL_DATADIR}/jellylive/assets)
install(DIRECTORY assets/scenes assets/skeletons DESTINATION ${JL_DATA})
install(DIRECTORY assets/i18n DESTINATION ${JL_DATA} FILES_MATCHING PATTERN "*.po")
install(DIRECTORY assets/atlas DESTINATION ${JL_DATA} FILES_MATCHING PATTERN "*.png" PATTERN "*.json")
install(DIRECTORY assets/sounds DESTINATION ${JL_DATA} FILES_MATCHING PATTERN "*.ogg")
install(DIRECTORY assets/fonts DESTINATION ${JL_DATA} FILES_MATCHING PATTERN "*.otf" PATTERN "COPYRIGHT-*")
install(FILES packaging/${JL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/${JL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 24 32 48 64 128 256 512)
  install(FILES packaging/icons/${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${JL_APP_ID}.png)
endforeach()

set(CPACK_PACKAGE_NAME jellylive)
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_VENDOR "The Jelly Live developers")
set(CPACK_PACKAGE_CONTACT "The Jelly Live developers <jellylive@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Jelly Live: a jelly-making game for young children")
set(CPACK_PACKAGE_DESCRIPTION "Make a jelly in the workshop and feed it to a streamer on a pretend live stream, with a tea shop, coins, skins and daily rewards. Nothing needs reading; everything is stored on this computer.")
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
# The libraries it links (SDL2, GL ES, EGL, libpng, SQLite, OpenSSL, the C++ runtime) come from
# dpkg-shlibdeps; what is opened at run time is named by hand: libcurl for the IP lookup, EGL for
# SDL's GL ES context.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4, libegl1")
# Mesa's drivers draw where no vendor GL is installed.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
include(CPack)

if(JL_BUILD_TESTS)
  add_test(NAME package/install_and_play COMMAND sh ${CMAKE_SOURCE_DIR}/tests/packaging/package_test.sh ${CMAKE_BINARY_DIR}
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(package/install_and_play PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
endif()

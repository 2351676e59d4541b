# Installing Cinodex as a desktop program (`cmake --install`) and packing it for Debian
# (`cpack -G DEB`). Included from the top CMakeLists.txt once the program's targets exist.
include(GNUInstallDirs)

# The reverse-DNS id names the menu entry, the metainfo and the icon alike; main.cpp gives it
# to Qt as the desktop file name.
set(CINODEX_APP_ID io.github.cinodex.Cinodex)
set(CINODEX_SAMPLE_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/cinodex/sample)

# An installed program finds its sample catalogue relative to its own folder, so the same build
# works under any prefix (/usr from the package, /usr/local, a test's temporary folder).
file(RELATIVE_PATH CINODEX_SAMPLE_FROM_BINDIR ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/cinodex/sample)
set_property(SOURCE ${PROJECT_SOURCE_DIR}/src/platform/services/DataRoot.cpp
             TARGET_DIRECTORY cinodex_engine APPEND PROPERTY COMPILE_DEFINITIONS
             "CINODEX_SAMPLE_FROM_BINDIR=\"${CINODEX_SAMPLE_FROM_BINDIR}\"")

install(TARGETS cinodex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# cinodex-catalogue, the command-line companion, beside the program (so that both choose the
# same data root), with its manual page, compressed as Debian keeps manual pages.
install(TARGETS cinodex-catalogue RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(CINODEX_CATALOGUE_MAN ${CMAKE_BINARY_DIR}/cinodex-catalogue.1.gz)
add_custom_command(OUTPUT ${CINODEX_CATALOGUE_MAN}
    COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/packaging/cinodex-catalogue.1 > ${CINODEX_CATALOGUE_MAN}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/cinodex-catalogue.1
    COMMENT "Compressing the manual page of cinodex-catalogue")
add_custom_target(cinodex_catalogue_man ALL DEPENDS ${CINODEX_CATALOGUE_MAN})
install(FILES ${CINODEX_CATALOGUE_MAN} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CINODEX_ICON_DIR ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
foreach(size 16 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/cinodex-${size}.png
            DESTINATION ${CINODEX_ICON_DIR}/${size}x${size}/apps RENAME ${CINODEX_APP_ID}.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/cinodex.svg
        DESTINATION ${CINODEX_ICON_DIR}/scalable/apps RENAME ${CINODEX_APP_ID}.svg)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/${CINODEX_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${CINODEX_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/cinodex
        RENAME copyright)

# The sample catalogue made by the build (base/, base/img/, help/); the program copies it into
# the user's data folder on the first start. A journal left by a tool that read it is not part
# of the catalogue.
install(DIRECTORY ${CMAKE_BINARY_DIR}/sample/ DESTINATION ${CINODEX_SAMPLE_INSTALL_DIR}
        PATTERN "*.db-wal" EXCLUDE PATTERN "*.db-shm" EXCLUDE PATTERN "*.db-journal" EXCLUDE)

# The Debian package: its library dependencies come from the binary (dpkg-shlibdeps); the
# GStreamer plugins that decode the clips and the font with Cyrillic letters are loaded at run
# time, so no binary names them.
set(CINODEX_PACKAGE_MAINTAINER "Cinodex developers <cinodex@example.org>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cinodex)
set(CPACK_PACKAGE_VENDOR "Cinodex developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "catalogue of films with pictures and video clips")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Cinodex keeps a table of films - title, genre, description, picture and\n"
    "video clip - and lets you browse the titles, find a title while you type,\n"
    "narrow the list to one genre, play a film's clip inside the window, save a\n"
    "description to a text file, and add, edit or delete films. Its texts are\n"
    "Russian.\n"
    "On the first start it copies a sample catalogue into the user's data folder\n"
    "(~/.local/share/cinodex), which it never overwrites afterwards.\n"
    "The command cinodex-catalogue imports whole collections (CSV, TSV, JSON,\n"
    "video collection files) into the catalogue, exports it to CSV, TSV or JSON,\n"
    "and checks the catalogue and its pictures.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/cinodex/cinodex")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CINODEX_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackProjectConfig.cmake)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-libav, fonts-dejavu-core, fonts-liberation2")
include(CPack)

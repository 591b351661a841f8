# Debian packages, built with `cpack -G DEB` in a build configured with
# -DCMAKE_INSTALL_PREFIX=/usr: tavrin-repair (the command-line program, no Qt) and
# tavrin-lumiq (the desktop program with its help, icons, desktop entry and metainfo).
# The library dependencies are computed by dpkg-shlibdeps. Both carry the copyright file
# and the changelog of packaging/debian in /usr/share/doc/<package>, as Debian requires,
# and their lintian overrides.
set(CPACK_PACKAGE_NAME "tavrin-lumiq")
set(CPACK_PACKAGE_VENDOR "Tavrin Lumiq")
set(CPACK_PACKAGE_CONTACT "Tavrin Lumiq <support@tavrinlumiq.example>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
# CPack's own default summary: with it, each package's summary is the first line of its
# description below (any other value would be put above both descriptions).
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://tavrinlumiq.example/lumiq/")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL repair)
if(TAVRIN_BUILD_GUI)
  list(APPEND CPACK_COMPONENTS_ALL desktop)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SOURCE "tavrin-lumiq")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")

# Summary line, then the body. No line of the body may start with "." (a control line).
set(CPACK_DEBIAN_REPAIR_PACKAGE_NAME "tavrin-repair")
set(CPACK_DEBIAN_REPAIR_DESCRIPTION "repair damaged LibreOffice Base databases on the command line
The command-line program tavrin-repair finds every member of a damaged
LibreOffice Base (.odb) package by its local header, extracts it, completes
the embedded HSQLDB database and writes a rebuilt package that LibreOffice
opens. The source file is never changed.")

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME "tavrin-lumiq")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SECTION "database")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_RECOMMENDS "xdg-utils, fonts-liberation2, fonts-dejavu-core")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SUGGESTS "tavrin-repair, libreoffice-base")
set(CPACK_DEBIAN_DESKTOP_DESCRIPTION "repair damaged LibreOffice Base databases in a window
The desktop program Tavrin Lumiq lists damaged LibreOffice Base (.odb) files,
repairs them, previews each repaired database and writes rebuilt packages that
LibreOffice opens, telling for each file whether it was repaired whole or with
losses. It is offered for .odb files beside LibreOffice, which stays their
default program.")

# The changelog's newest entry must be the version being packaged.
file(STRINGS "${PROJECT_SOURCE_DIR}/packaging/debian/changelog" changelog_top LIMIT_COUNT 1)
set(packaged_version "${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
if(NOT changelog_top MATCHES "^${CPACK_DEBIAN_PACKAGE_SOURCE} \\(([^)]+)\\)" OR
   NOT CMAKE_MATCH_1 STREQUAL packaged_version)
  message(FATAL_ERROR "packaging/debian/changelog starts with \"${changelog_top}\": "
                      "add an entry for ${CPACK_DEBIAN_PACKAGE_SOURCE} (${packaged_version})")
endif()

foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER "${component}" upper)
  set(doc_dir "${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}")
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/debian/copyright" DESTINATION "${doc_dir}" COMPONENT ${component})
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/debian/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}.lintian-overrides"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides" RENAME "${CPACK_DEBIAN_${upper}_PACKAGE_NAME}"
    COMPONENT ${component})
  tavrin_install_gzipped("${PROJECT_SOURCE_DIR}/packaging/debian/changelog" "${doc_dir}" ${component}
    RENAME changelog.Debian)
endforeach()

include(CPack)

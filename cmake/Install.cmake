# Desktop integration and packaging: the resources the program carries for
# registering itself per user, the install rules (program, desktop entry,
# MIME type, icons) and the Debian package built by cpack.

set(KESTRIN_RES_DIR ${PROJECT_SOURCE_DIR}/res)
# The program's id on the desktop: the name of its desktop entry and its
# AppStream metainfo, and the desktop file name the window announces.
set(KESTRIN_APP_ID org.kestrin.Kestrin)
set(KESTRIN_ICON_SIZES 16 22 24 32 48 64 128 256)
set(KESTRIN_ICON_FILES icons/hicolor/scalable/apps/kestrin.svg)
foreach(size ${KESTRIN_ICON_SIZES})
  list(APPEND KESTRIN_ICON_FILES
    icons/hicolor/${size}x${size}/apps/kestrin.png
    icons/hicolor/${size}x${size}/mimetypes/application-x-kestrin-form.png)
endforeach()

# Installs TEMPLATE as DESTINATION (below the prefix) with each @NAME@ of
# the NAME PATH pairs after them replaced by the installed PATH's full name
# (PATH below the prefix), as the prefix is when installing.
function(kestrin_install_configured template destination)
  set(code "")
  set(args ${ARGN})
  while(args)
    list(POP_FRONT args name path)
    string(APPEND code "set(${name} \"\${CMAKE_INSTALL_PREFIX}/${path}\")\n")
  endwhile()
  string(APPEND code "configure_file(\"${template}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}\" @ONLY)\n")
  install(CODE "${code}")
endfunction()

if(NOT KESTRIN_CORE_ONLY)
  # The same files the package installs, built into the program, so that
  # "kestrin --register" and the About box need nothing beside the binary.
  find_package(Qt6 REQUIRED COMPONENTS Core)
  # The toolbar's icons are the program's own, whatever icon theme the
  # desktop has (or none).
  file(GLOB KESTRIN_TOOLBAR_ICONS RELATIVE ${KESTRIN_RES_DIR} CONFIGURE_DEPENDS ${KESTRIN_RES_DIR}/toolbar/*.svg)
  set(KESTRIN_RESOURCE_FILES kestrin-mime.xml ${KESTRIN_ICON_FILES} ${KESTRIN_TOOLBAR_ICONS})
  set(KESTRIN_RESOURCE_PATHS)
  foreach(file ${KESTRIN_RESOURCE_FILES})
    list(APPEND KESTRIN_RESOURCE_PATHS ${KESTRIN_RES_DIR}/${file})
  endforeach()
  target_compile_definitions(kestrin_app PUBLIC KESTRIN_APP_ID="${KESTRIN_APP_ID}")
  qt_add_resources(kestrin_app kestrin_desktop_resources
    PREFIX /kestrin
    BASE ${KESTRIN_RES_DIR}
    FILES ${KESTRIN_RESOURCE_PATHS})
  # The desktop entry and the metainfo with their translations merged in.
  kestrin_desktop_files(${KESTRIN_APP_ID})
  qt_add_resources(kestrin_app kestrin_desktop_entry
    PREFIX /kestrin
    BASE ${PROJECT_BINARY_DIR}/res
    FILES ${KESTRIN_DESKTOP_ENTRY})

  include(GNUInstallDirs)
  install(FILES ${KESTRIN_DESKTOP_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${KESTRIN_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${KESTRIN_RES_DIR}/kestrin-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
          RENAME kestrin.xml)
  install(DIRECTORY ${KESTRIN_RES_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
  install(FILES ${KESTRIN_RES_DIR}/completion/kestrin DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  # The schema of --dump, named by the version its $id carries.
  install(FILES ${KESTRIN_RES_DIR}/kestrin-dump.schema.json DESTINATION ${CMAKE_INSTALL_DATADIR}/kestrin)
  # The manual page and the package's changelog go out compressed, as the
  # distribution keeps them; the copyright file beside the changelog.
  set(KESTRIN_GZIP_DIR ${PROJECT_BINARY_DIR}/gz)
  add_custom_command(OUTPUT ${KESTRIN_GZIP_DIR}/kestrin.1.gz ${KESTRIN_GZIP_DIR}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KESTRIN_GZIP_DIR}
    COMMAND gzip -9n -c ${KESTRIN_RES_DIR}/man/kestrin.1 > ${KESTRIN_GZIP_DIR}/kestrin.1.gz
    COMMAND gzip -9n -c ${KESTRIN_RES_DIR}/debian/changelog > ${KESTRIN_GZIP_DIR}/changelog.gz
    DEPENDS ${KESTRIN_RES_DIR}/man/kestrin.1 ${KESTRIN_RES_DIR}/debian/changelog)
  add_custom_target(kestrin_gzipped_docs ALL DEPENDS ${KESTRIN_GZIP_DIR}/kestrin.1.gz ${KESTRIN_GZIP_DIR}/changelog.gz)
  install(FILES ${KESTRIN_GZIP_DIR}/kestrin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${KESTRIN_GZIP_DIR}/changelog.gz ${KESTRIN_RES_DIR}/debian/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestrin)

  # The thumbnailer, a program of its own beside the program library, and
  # the entry that tells the desktop's thumbnail service to run it. The entry
  # names the program by its full path, which is known only when installing
  # (cmake --install --prefix, cpack): it is written then.
  set(KESTRIN_THUMBNAILER_DIR ${CMAKE_INSTALL_LIBEXECDIR}/kestrin)
  install(TARGETS kestrin-thumbnailer RUNTIME DESTINATION ${KESTRIN_THUMBNAILER_DIR})
  kestrin_install_configured(${KESTRIN_RES_DIR}/kestrin.thumbnailer.in ${CMAKE_INSTALL_DATADIR}/thumbnailers/kestrin.thumbnailer
    KESTRIN_THUMBNAILER ${KESTRIN_THUMBNAILER_DIR}/kestrin-thumbnailer)

  # The program on the session bus: the service file that starts it for the
  # desktop (the desktop entry is DBusActivatable) and the description of
  # the window's document interface.
  kestrin_install_configured(${KESTRIN_RES_DIR}/dbus/${KESTRIN_APP_ID}.service.in
    ${CMAKE_INSTALL_DATADIR}/dbus-1/services/${KESTRIN_APP_ID}.service KESTRIN_PROGRAM ${CMAKE_INSTALL_BINDIR}/kestrin)
  install(FILES ${KESTRIN_RES_DIR}/dbus/org.kestrin.Kestrin.Document.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/dbus-1/interfaces)

  # The CUPS filter and its rules, where the scheduler looks for them: a form
  # file sent to any queue prints with each page on its own paper.
  set(KESTRIN_CUPS_SERVER_BIN lib/cups CACHE STRING "CUPS's folder of filters and backends, below the prefix")
  set(KESTRIN_CUPS_DATA_DIR ${CMAKE_INSTALL_DATADIR}/cups CACHE STRING "CUPS's data folder, below the prefix")
  install(TARGETS kestrintops kestrintopdf RUNTIME DESTINATION ${KESTRIN_CUPS_SERVER_BIN}/filter)
  install(FILES ${PROJECT_SOURCE_DIR}/src/filter/kestrin.types ${PROJECT_SOURCE_DIR}/src/filter/kestrin.convs
          DESTINATION ${KESTRIN_CUPS_DATA_DIR}/mime)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME kestrin)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  # The package's Maintainer, the same as the changelog's and the copyright
  # file's contact; an office that builds its own package names itself here.
  set(KESTRIN_MAINTAINER "Kestrin Maintainers <maintainers@kestrin.example.org>"
      CACHE STRING "Maintainer field of the Debian package")
  set(CPACK_PACKAGE_CONTACT "${KESTRIN_MAINTAINER}")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Viewer and printer for Japanese business forms (.ksf)")
  set(CPACK_PACKAGE_DESCRIPTION
    "Kestrin opens form files (.ksf), lists their forms by title, shows them\n at any zoom and prints the checked forms as one job on a CUPS printer.")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_STRIP_FILES ON)
  # Any of the Mincho and Gothic faces the font lookup accepts; Qt's SVG
  # icon engine, a plugin the library list cannot show, draws the commands'
  # icons. Its package is the one that holds the plugin on the release the
  # package is built on (the SVG library's own on Qt 6.4, a plugin package
  # of its own from Qt 6.5 on).
  set(KESTRIN_SVG_DEPENDS libqt6svg6)
  execute_process(COMMAND dpkg-query -S "*/qt6/plugins/iconengines/libqsvgicon.so"
                  OUTPUT_VARIABLE KESTRIN_SVG_PLUGIN_OWNER ERROR_QUIET RESULT_VARIABLE KESTRIN_SVG_QUERY)
  if(KESTRIN_SVG_QUERY EQUAL 0 AND KESTRIN_SVG_PLUGIN_OWNER MATCHES "^([a-z0-9.+-]+)(:[a-z0-9]+)?: ")
    if(NOT CMAKE_MATCH_1 STREQUAL "libqt6svg6")
      string(APPEND KESTRIN_SVG_DEPENDS ", ${CMAKE_MATCH_1}")
    endif()
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-ipafont-mincho | fonts-ipaexfont-mincho | fonts-noto-cjk, fonts-ipafont-gothic | fonts-ipaexfont-gothic | fonts-noto-cjk, ${KESTRIN_SVG_DEPENDS}")
  # Qt's Japanese texts for its standard dialogs and buttons: without them
  # those speak English, and everything else works.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, shared-mime-info, desktop-file-utils, cups-client")
  # The filter serves a print scheduler on the same machine.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups")
  # The desktop's MIME, application and icon caches follow through the
  # triggers of the packages that own them; postinst and postrm make a
  # running print scheduler load the form file type and its filter again.
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${KESTRIN_RES_DIR}/debian/postinst ${KESTRIN_RES_DIR}/debian/postrm)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  include(CPack)
endif()

# cmake --install and cpack give a program the desktop associates with .ksf.
if(NOT KESTRIN_CORE_ONLY)
  add_test(NAME install.desktop_association
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/check-install ${PROJECT_BINARY_DIR} ${KESTRIN_HARDENING})
  set_tests_properties(install.desktop_association PROPERTIES TIMEOUT 300)
endif()

# The manual page renders cleanly and describes every option of the usage text.
if(NOT KESTRIN_CORE_ONLY)
  add_test(NAME install.manpage
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/check-manpage $<TARGET_FILE:kestrin> ${PROJECT_SOURCE_DIR})
endif()
# The bash completion offers the modes, their options and form files.
add_test(NAME install.completion COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/check-completion ${PROJECT_SOURCE_DIR})
# The packaged programs carry the distribution's hardening.
if(NOT KESTRIN_CORE_ONLY AND KESTRIN_HARDENING)
  add_test(NAME install.hardening
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/check-hardening ${PROJECT_BINARY_DIR} $<CONFIG>
                   "${KESTRIN_HARDENING_FLAGS}" $<TARGET_FILE:kestrin> $<TARGET_FILE:kestrintops>
                   $<TARGET_FILE:kestrintopdf>)
endif()

# The program's texts and their translations. po/kestrin.pot and
# po/kestrin-window.pot hold every text as the program shows it without a
# catalogue; make_string_table makes the program's table of texts from them.
# po/LANG.po translate the first (the reader, the command line, printing and
# the CUPS filter), compiled by msgfmt to share/locale/LANG/LC_MESSAGES/kestrin.mo;
# translations/kestrin_LANG.ts translate the window's, compiled by Qt's
# lrelease into the window's resources. The target kestrin_update_translations
# brings both kinds of catalogue in step with the templates (msgmerge, lupdate).

include(GNUInstallDirs)
set(KESTRIN_PO_DIR ${PROJECT_SOURCE_DIR}/po)
set(KESTRIN_TS_DIR ${PROJECT_SOURCE_DIR}/translations)
file(STRINGS ${KESTRIN_PO_DIR}/LINGUAS KESTRIN_LINGUAS REGEX "^[^#]")
find_program(KESTRIN_MSGFMT msgfmt REQUIRED)
find_program(KESTRIN_MSGMERGE msgmerge)

# The table of texts and the window's texts as lupdate reads them.
function(kestrin_string_table target)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/generated/res)
  add_executable(make_string_table ${PROJECT_SOURCE_DIR}/res/gen/MakeStringTable.cpp)
  add_custom_command(OUTPUT ${out}/StringTable.inc ${out}/WindowTexts.lupdate.cpp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND make_string_table ${out}/StringTable.inc ${out}/WindowTexts.lupdate.cpp
            ${KESTRIN_PO_DIR}/kestrin.pot ${KESTRIN_PO_DIR}/kestrin-window.pot
    DEPENDS make_string_table ${KESTRIN_PO_DIR}/kestrin.pot ${KESTRIN_PO_DIR}/kestrin-window.pot
    COMMENT "Making the table of texts")
  target_sources(${target} PRIVATE ${out}/StringTable.inc)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/res/TextLookup.cpp PROPERTIES
    OBJECT_DEPENDS ${out}/StringTable.inc
    COMPILE_DEFINITIONS "KESTRIN_LOCALEDIR=\"${CMAKE_INSTALL_FULL_LOCALEDIR}\"")
  set(KESTRIN_LUPDATE_INPUT ${out}/WindowTexts.lupdate.cpp CACHE INTERNAL "")

  # The catalogues beside the programs' folders in the build (src/app,
  # src/filter: ../share/locale), as they are beside bin/ when installed.
  set(mo_files)
  foreach(lang ${KESTRIN_LINGUAS})
    set(mo ${PROJECT_BINARY_DIR}/src/share/locale/${lang}/LC_MESSAGES/kestrin.mo)
    add_custom_command(OUTPUT ${mo}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/src/share/locale/${lang}/LC_MESSAGES
      COMMAND ${KESTRIN_MSGFMT} --check -o ${mo} ${KESTRIN_PO_DIR}/${lang}.po
      DEPENDS ${KESTRIN_PO_DIR}/${lang}.po
      COMMENT "Compiling the ${lang} catalogue")
    list(APPEND mo_files ${mo})
    install(FILES ${mo} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${lang}/LC_MESSAGES)
  endforeach()
  add_custom_target(kestrin_catalogues ALL DEPENDS ${mo_files})
  add_dependencies(${target} kestrin_catalogues)
  set(KESTRIN_LOCALE_BUILD_DIR ${PROJECT_BINARY_DIR}/src/share/locale CACHE INTERNAL "")
endfunction()

# The window's catalogues, compiled into TARGET's resources
# (:/kestrin/translations/kestrin_LANG.qm).
function(kestrin_window_catalogues target)
  find_package(Qt6 REQUIRED COMPONENTS Core)
  set(hints ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS} ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_LIBEXECS} /usr/lib/qt6/bin)
  find_program(KESTRIN_LRELEASE NAMES lrelease lrelease-qt6 HINTS ${hints} REQUIRED)
  find_program(KESTRIN_LUPDATE NAMES lupdate lupdate-qt6 HINTS ${hints})
  set(qm_dir ${PROJECT_BINARY_DIR}/translations)
  set(qm_files)
  set(ts_files)
  foreach(lang ${KESTRIN_LINGUAS})
    set(ts ${KESTRIN_TS_DIR}/kestrin_${lang}.ts)
    add_custom_command(OUTPUT ${qm_dir}/kestrin_${lang}.qm
      COMMAND ${CMAKE_COMMAND} -E make_directory ${qm_dir}
      COMMAND ${KESTRIN_LRELEASE} -idbased -silent ${ts} -qm ${qm_dir}/kestrin_${lang}.qm
      DEPENDS ${ts}
      COMMENT "Compiling the window's ${lang} catalogue")
    list(APPEND qm_files ${qm_dir}/kestrin_${lang}.qm)
    list(APPEND ts_files ${ts})
  endforeach()
  qt_add_resources(${target} kestrin_window_catalogues
    PREFIX /kestrin/translations
    BASE ${qm_dir}
    FILES ${qm_files})

  # Brings the catalogues in step with the templates: new texts come in
  # untranslated, changed ones are marked unfinished, gone ones are dropped.
  set(update_commands)
  foreach(lang ${KESTRIN_LINGUAS})
    list(APPEND update_commands
      COMMAND ${KESTRIN_MSGMERGE} --quiet --update --backup=none --no-location
              ${KESTRIN_PO_DIR}/${lang}.po ${KESTRIN_PO_DIR}/kestrin.pot
      COMMAND ${KESTRIN_LUPDATE} -silent -locations none -no-obsolete -source-language ja -target-language ${lang}
              ${KESTRIN_LUPDATE_INPUT} -ts ${KESTRIN_TS_DIR}/kestrin_${lang}.ts)
  endforeach()
  add_custom_target(kestrin_update_translations ${update_commands}
    DEPENDS ${KESTRIN_LUPDATE_INPUT}
    COMMENT "Bringing po/*.po and translations/*.ts in step with the templates")
endfunction()

# The desktop entry and the AppStream metainfo: their own texts are English,
# as the desktop expects; po/desktop/LANG.po merge the other languages in.
# Sets KESTRIN_DESKTOP_ENTRY and KESTRIN_METAINFO to the files made.
function(kestrin_desktop_files app_id)
  set(KESTRIN_PO_DIR ${PROJECT_SOURCE_DIR}/po)
  set(out ${PROJECT_BINARY_DIR}/res)
  set(desktop ${out}/${app_id}.desktop)
  set(metainfo ${out}/${app_id}.metainfo.xml)
  file(STRINGS ${KESTRIN_PO_DIR}/desktop/LINGUAS langs REGEX "^[^#]")
  set(pos)
  foreach(lang ${langs})
    list(APPEND pos ${KESTRIN_PO_DIR}/desktop/${lang}.po)
  endforeach()
  add_custom_command(OUTPUT ${desktop} ${metainfo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND ${KESTRIN_MSGFMT} --desktop --template=${PROJECT_SOURCE_DIR}/res/${app_id}.desktop.in
            -d ${KESTRIN_PO_DIR}/desktop -o ${desktop}
    COMMAND ${CMAKE_COMMAND} -DENTRY=${desktop} -P ${PROJECT_SOURCE_DIR}/cmake/DesktopEntryOrder.cmake
    COMMAND ${KESTRIN_MSGFMT} --xml --template=${PROJECT_SOURCE_DIR}/res/${app_id}.metainfo.xml.in
            -d ${KESTRIN_PO_DIR}/desktop -o ${metainfo}
    DEPENDS ${PROJECT_SOURCE_DIR}/res/${app_id}.desktop.in ${PROJECT_SOURCE_DIR}/res/${app_id}.metainfo.xml.in
            ${PROJECT_SOURCE_DIR}/cmake/DesktopEntryOrder.cmake
            ${KESTRIN_PO_DIR}/desktop/LINGUAS ${pos}
    COMMENT "Making the desktop entry and the metainfo")
  add_custom_target(kestrin_desktop_files ALL DEPENDS ${desktop} ${metainfo})
  set(KESTRIN_DESKTOP_ENTRY ${desktop} PARENT_SCOPE)
  set(KESTRIN_METAINFO ${metainfo} PARENT_SCOPE)
endfunction()

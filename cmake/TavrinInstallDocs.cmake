# Installs documents compressed, as Debian's packages hold them (man pages and changelogs
# gzipped; man, zless and apt read them so).
include(GNUInstallDirs)
find_program(GZIP_EXECUTABLE gzip REQUIRED)

# tavrin_install_gzipped(<source> <destination folder> <component> [RENAME <name>])
# Installs <source>.gz (or <name>.gz) into the folder, compressed at build time.
function(tavrin_install_gzipped source destination component)
  cmake_parse_arguments(G "" "RENAME" "" ${ARGN})
  get_filename_component(source "${source}" ABSOLUTE)
  get_filename_component(name "${source}" NAME)
  if(G_RENAME)
    set(name "${G_RENAME}")
  endif()
  set(output "${CMAKE_CURRENT_BINARY_DIR}/gzipped/${component}/${name}.gz")
  add_custom_command(OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${source} -DOUTPUT=${output} -P "${PROJECT_SOURCE_DIR}/cmake/GzipFile.cmake"
    DEPENDS "${source}" "${PROJECT_SOURCE_DIR}/cmake/GzipFile.cmake"
    COMMENT "Compressing ${name}"
    VERBATIM)
  string(MAKE_C_IDENTIFIER "gzip_${component}_${name}" target)
  add_custom_target(${target} ALL DEPENDS "${output}")
  install(FILES "${output}" DESTINATION "${destination}" COMPONENT ${component})
endfunction()

# tavrin_install_man_page(<page.N> <component>)
function(tavrin_install_man_page page component)
  string(REGEX MATCH "[0-9]$" section "${page}")
  tavrin_install_gzipped("${page}" "${CMAKE_INSTALL_MANDIR}/man${section}" ${component})
endfunction()

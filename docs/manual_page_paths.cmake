# The paths that the manual pages name, under QUELLTAR_PREFIX, from the
# installation folders relative to it (or absolute).
function(quelltar_installed_path variable folder)
  if(IS_ABSOLUTE "${folder}")
    set(${variable} "${folder}" PARENT_SCOPE)
  else()
    set(${variable} "${QUELLTAR_PREFIX}/${folder}" PARENT_SCOPE)
  endif()
endfunction()

quelltar_installed_path(QUELLTAR_BINDIR "${QUELLTAR_BINDIR_RELATIVE}")
quelltar_installed_path(QUELLTAR_SCENE "${QUELLTAR_DOCDIR_RELATIVE}/examples/terrain.pov")
quelltar_installed_path(QUELLTAR_COMPLETION "${QUELLTAR_COMPLETIONDIR_RELATIVE}/quelltar")
quelltar_installed_path(QUELLTAR_GDAL_MODULE "${QUELLTAR_LIBDIR_RELATIVE}/quelltar/quelltar_gdal.so")

# Writes each page NAME.in of QUELLTAR_PAGES_SOURCE as NAME into `folder`.
function(quelltar_write_manual_pages folder)
  foreach(page IN LISTS QUELLTAR_PAGES)
    configure_file("${QUELLTAR_PAGES_SOURCE}/${page}.in" "${folder}/${page}" @ONLY)
  endforeach()
endfunction()

# What `make install` and `make package` deliver: the program, its manual page
# (made by help2man from `domino --help`), the desktop entry, the icons (the
# banner's own icon at 1:1, enlarged twice by netpbm and reduced by half), the licence, and a
# .deb through CPack whose dependencies dpkg-shlibdeps derives.
include(GNUInstallDirs)

set(PACKAGING_DIR "${CMAKE_SOURCE_DIR}/packaging")
set(PACKAGING_OUT "${CMAKE_BINARY_DIR}/packaging")

function(domino_require_program variable program package)
  find_program(${variable} ${program})
  if(NOT ${variable})
    message(FATAL_ERROR "'${program}' is missing. It comes from the Debian package '${package}' "
                        "(run tools/install-deps).")
  endif()
endfunction()
domino_require_program(HELP2MAN help2man help2man)
domino_require_program(PAMTOPNG pamtopng netpbm)
domino_require_program(PAMENLARGE pamenlarge netpbm)
domino_require_program(GZIP gzip gzip)

# --- The manual page ----------------------------------------------------------
# help2man runs the program for --help and --version; both need no display.
add_custom_command(
  OUTPUT "${PACKAGING_OUT}/domino.1" "${PACKAGING_OUT}/domino.1.gz"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${PACKAGING_OUT}"
  COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
          "DOMINO_PROGRAM=$<TARGET_FILE:domino>" ASAN_OPTIONS=detect_leaks=0
          "${HELP2MAN}" --no-info --section=1 --source=domino
          "--include=${PACKAGING_DIR}/domino.h2m" "--output=${PACKAGING_OUT}/domino.1"
          "${PACKAGING_DIR}/help-for-man"
  COMMAND "${GZIP}" -9nkf "${PACKAGING_OUT}/domino.1"
  DEPENDS domino "${PACKAGING_DIR}/domino.h2m" "${PACKAGING_DIR}/help-for-man"
  COMMENT "Generating the manual page domino.1 with help2man"
  VERBATIM)

# --- The icons ------------------------------------------------------------------
add_executable(icon_gen tools/icon_gen.cpp)
target_link_libraries(icon_gen PRIVATE domino_ui)
set(ICON_SIZES 32 64 128)
add_custom_command(
  OUTPUT "${PACKAGING_OUT}/icon-32.png" "${PACKAGING_OUT}/icon-64.png" "${PACKAGING_OUT}/icon-128.png"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${PACKAGING_OUT}"
  COMMAND icon_gen "${PACKAGING_OUT}/icon-64.pam" "${PACKAGING_OUT}/icon-32.pam"
  COMMAND sh -c "\"$1\" \"$2\" > \"$3\"" sh "${PAMTOPNG}" "${PACKAGING_OUT}/icon-64.pam" "${PACKAGING_OUT}/icon-64.png"
  COMMAND sh -c "\"$1\" \"$2\" > \"$3\"" sh "${PAMTOPNG}" "${PACKAGING_OUT}/icon-32.pam" "${PACKAGING_OUT}/icon-32.png"
  COMMAND sh -c "\"$1\" 2 \"$2\" | \"$3\" > \"$4\"" sh "${PAMENLARGE}" "${PACKAGING_OUT}/icon-64.pam" "${PAMTOPNG}" "${PACKAGING_OUT}/icon-128.png"
  DEPENDS icon_gen
  COMMENT "Generating the desktop icons from the banner icon"
  VERBATIM)

# --- The changelog of the package --------------------------------------------------
add_custom_command(
  OUTPUT "${PACKAGING_OUT}/changelog.Debian.gz"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${PACKAGING_OUT}"
  COMMAND sh -c "\"$1\" -9nc \"$2\" > \"$3\"" sh "${GZIP}" "${PACKAGING_DIR}/changelog" "${PACKAGING_OUT}/changelog.Debian.gz"
  DEPENDS "${PACKAGING_DIR}/changelog"
  VERBATIM)

add_custom_target(domino_packaging ALL
  DEPENDS "${PACKAGING_OUT}/domino.1.gz" "${PACKAGING_OUT}/icon-32.png" "${PACKAGING_OUT}/icon-64.png"
          "${PACKAGING_OUT}/icon-128.png" "${PACKAGING_OUT}/changelog.Debian.gz")

# --- What is installed ---------------------------------------------------------------
install(TARGETS domino RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${PACKAGING_OUT}/domino.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${PACKAGING_DIR}/domino.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
foreach(size IN LISTS ICON_SIZES)
  install(FILES "${PACKAGING_OUT}/icon-${size}.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
          RENAME domino.png)
endforeach()
install(FILES "${CMAKE_SOURCE_DIR}/COPYING" "${PACKAGING_DIR}/copyright"
              "${PACKAGING_OUT}/changelog.Debian.gz"
        DESTINATION "${CMAKE_INSTALL_DOCDIR}")

# --- The .deb ---------------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME domino)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "The domino developers <domino-devel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "template generator for milling domino tiles")
# CPack puts the summary first, as the synopsis; this is the long description.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Shapes a domino tile from the keyboard with a live preview and writes\n"
    "it as two BMP files: a one-bit milling template, one pixel per milling\n"
    "head diameter, and an eight-bit map whose pixels number the pips and the\n"
    "separator. One key writes the whole double-six set of 28 tiles; the\n"
    "command line writes tiles and sets without a display.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_SOURCE_DIR}/COPYING")
# Only what `install` names; the static libraries and tests stay out.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};domino;ALL;/")
include(CPack)

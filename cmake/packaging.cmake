# What `make install` and `make package` deliver: the program, its manual page
# (made by help2man from `domino --help`), the desktop entry, the icons (a tile
# drawn by tools/icon_gen with the program's own geometry, the PNG sizes
# converted by netpbm's pamtopng, and a scalable SVG), the README, the licence,
# and a .deb through CPack whose dependencies dpkg-shlibdeps derives.
#
# help2man and netpbm are packaging tools: the program is configured and built
# without them, and the manual page and the PNG icons are then left out of the
# build with a note; `make install` and `make package` (cpack installs too)
# stop with a message naming the missing package. They are looked for on PATH
# alone, so that a build can be made without them by leaving them off PATH.
include(GNUInstallDirs)

set(PACKAGING_DIR "${CMAKE_SOURCE_DIR}/packaging")
set(PACKAGING_OUT "${CMAKE_BINARY_DIR}/packaging")

find_program(GZIP gzip)
if(NOT GZIP)
  message(FATAL_ERROR "'gzip' is missing. It comes from the Debian package 'gzip'.")
endif()
find_program(HELP2MAN help2man NO_CMAKE_SYSTEM_PATH)
find_program(PAMTOPNG pamtopng NO_CMAKE_SYSTEM_PATH)
set(packaging_outputs "")

# --- The manual page ----------------------------------------------------------
set(MANUAL_PAGE "${PACKAGING_OUT}/domino.1.gz")
if(HELP2MAN)
  # help2man runs the program for --help and --version; both need no display.
  add_custom_command(
    OUTPUT "${PACKAGING_OUT}/domino.1" "${MANUAL_PAGE}"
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
  list(APPEND packaging_outputs "${MANUAL_PAGE}")
else()
  message(STATUS "help2man not found: the manual page is skipped "
                 "(make install and make package need it: Debian package 'help2man')")
endif()

# --- The icons ------------------------------------------------------------------
# icon_gen needs only the program's libraries: the PAM pictures and the SVG are
# always made; the PNG files where pamtopng is found.
add_executable(icon_gen tools/icon_gen.cpp)
target_link_libraries(icon_gen PRIVATE domino_geometry)
set(ICON_SIZES 32 64 128)
set(icon_pictures "")
foreach(size IN LISTS ICON_SIZES)
  list(APPEND icon_pictures "${PACKAGING_OUT}/icon-${size}.pam")
endforeach()
add_custom_command(
  OUTPUT ${icon_pictures} "${PACKAGING_OUT}/domino.svg"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${PACKAGING_OUT}"
  COMMAND icon_gen "${PACKAGING_OUT}"
  DEPENDS icon_gen
  COMMENT "Drawing the desktop icons"
  VERBATIM)
list(APPEND packaging_outputs ${icon_pictures} "${PACKAGING_OUT}/domino.svg")
if(PAMTOPNG)
  foreach(size IN LISTS ICON_SIZES)
    add_custom_command(
      OUTPUT "${PACKAGING_OUT}/icon-${size}.png"
      COMMAND sh -c "\"$1\" \"$2\" > \"$3\"" sh "${PAMTOPNG}" "${PACKAGING_OUT}/icon-${size}.pam"
              "${PACKAGING_OUT}/icon-${size}.png"
      DEPENDS "${PACKAGING_OUT}/icon-${size}.pam"
      VERBATIM)
    list(APPEND packaging_outputs "${PACKAGING_OUT}/icon-${size}.png")
  endforeach()
else()
  message(STATUS "pamtopng not found: the PNG icons are skipped "
                 "(make install and make package need them: Debian package 'netpbm')")
endif()

# --- The changelog of the package --------------------------------------------------
add_custom_command(
  OUTPUT "${PACKAGING_OUT}/changelog.Debian.gz"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${PACKAGING_OUT}"
  COMMAND sh -c "\"$1\" -9nc \"$2\" > \"$3\"" sh "${GZIP}" "${PACKAGING_DIR}/changelog" "${PACKAGING_OUT}/changelog.Debian.gz"
  DEPENDS "${PACKAGING_DIR}/changelog"
  VERBATIM)

add_custom_target(domino_packaging ALL DEPENDS ${packaging_outputs} "${PACKAGING_OUT}/changelog.Debian.gz")

# --- What is installed ---------------------------------------------------------------
# A file that the build left out for want of its tool stops the install with
# a message saying which package brings the tool, before anything is copied.
function(domino_require_built file what tool package)
  install(CODE "if(NOT EXISTS \"${file}\")
  message(FATAL_ERROR \"${what} was not built: '${tool}' was not on PATH when this build was \"
                      \"configured. Install the Debian package '${package}' (tools/install-deps test \"
                      \"installs it), then configure and build again (make install does both).\")
endif()")
endfunction()
domino_require_built("${MANUAL_PAGE}" "The manual page" help2man help2man)
foreach(size IN LISTS ICON_SIZES)
  domino_require_built("${PACKAGING_OUT}/icon-${size}.png" "The ${size} px icon" pamtopng netpbm)
endforeach()

install(TARGETS domino RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${MANUAL_PAGE}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${PACKAGING_DIR}/domino.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
foreach(size IN LISTS ICON_SIZES)
  install(FILES "${PACKAGING_OUT}/icon-${size}.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
          RENAME domino.png)
endforeach()
install(FILES "${PACKAGING_OUT}/domino.svg" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
install(FILES "${CMAKE_SOURCE_DIR}/README.md" "${CMAKE_SOURCE_DIR}/COPYING" "${PACKAGING_DIR}/copyright"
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
    "it as milling files, for flat end mills:\n"
    " - two BMP files: a one-bit milling template, one pixel per milling head\n"
    "   diameter, and an eight-bit map whose pixels number the pips and the\n"
    "   separator;\n"
    " - on request, the tool paths as an SVG in millimetres;\n"
    " - on request, a G-code program for GRBL 1.1 or LinuxCNC that mills the\n"
    "   tile's pockets with the user's own cutter;\n"
    " - on request, the design, pockets and passes as a DXF drawing in\n"
    "   millimetres.\n"
    "One key writes the whole double-six set of 28 tiles; the command line\n"
    "writes tiles and sets without a display, and lays a whole set out on one\n"
    "board with a program for its pockets and one that cuts the tiles out.")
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

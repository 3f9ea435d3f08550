# SPDX-License-Identifier: GPL-2.0-or-later
# The two pictures, drawn by the project's own tools: the glyph and sprite
# sheet system.bmp (from Debian's 8x8 console font) and the background
# pelmora.bmp (procedural, titled with a larger console font).
set(DRAVELIN_SHEET_FONT /usr/share/consolefonts/Lat15-VGA8.psf.gz)
set(DRAVELIN_TITLE_FONT /usr/share/consolefonts/Lat15-TerminusBold32x16.psf.gz)

add_custom_command(
  OUTPUT ${DRAVELIN_ASSET_DIR}/system.bmp
  COMMAND make_sheet ${DRAVELIN_SHEET_FONT} ${DRAVELIN_ASSET_DIR}/system.bmp
  DEPENDS make_sheet ${DRAVELIN_SHEET_FONT}
  COMMENT "Drawing the glyph sheet system.bmp"
  VERBATIM)
add_custom_command(
  OUTPUT ${DRAVELIN_ASSET_DIR}/pelmora.bmp
  COMMAND make_background ${DRAVELIN_TITLE_FONT} ${DRAVELIN_ASSET_DIR}/pelmora.bmp
  DEPENDS make_background ${DRAVELIN_TITLE_FONT}
  COMMENT "Drawing the background pelmora.bmp"
  VERBATIM)

add_custom_target(dravelin_pictures
  DEPENDS ${DRAVELIN_ASSET_DIR}/system.bmp ${DRAVELIN_ASSET_DIR}/pelmora.bmp)
list(APPEND DRAVELIN_ASSET_FILES ${DRAVELIN_ASSET_DIR}/system.bmp ${DRAVELIN_ASSET_DIR}/pelmora.bmp)
list(APPEND DRAVELIN_ASSET_TARGETS dravelin_pictures)

# The picture tests read the files the build made, so they are built first;
# the test program is defined later (tests/), hence the deferred call.
function(dravelin_pictures_before_tests)
  if(TARGET test_pictures)
    add_dependencies(test_pictures dravelin_pictures)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL dravelin_pictures_before_tests)

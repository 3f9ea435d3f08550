# SPDX-License-Identifier: GPL-2.0-or-later
# The two sound effects and the 35 songs, made into ${DRAVELIN_ASSET_DIR}.
#   make_wav   synthesises shing.wav and click.wav;
#   make_songs turns the OpenMSX music set (Debian package openttd-openmsx,
#              GPL-2) and the jukebox's own arrangements into 1.mid .. 35.mid.
set(DRAVELIN_OPENMSX_DIR /usr/share/games/openttd/baseset/openmsx CACHE PATH
    "Folder of the OpenMSX music set (package openttd-openmsx)")
file(GLOB DRAVELIN_OPENMSX_SONGS ${DRAVELIN_OPENMSX_DIR}/*.mid)
if(NOT DRAVELIN_OPENMSX_SONGS)
  message(FATAL_ERROR "No songs in ${DRAVELIN_OPENMSX_DIR}: install the Debian package openttd-openmsx "
                      "or set DRAVELIN_OPENMSX_DIR")
endif()

set(DRAVELIN_SOUND_FILES ${DRAVELIN_ASSET_DIR}/shing.wav ${DRAVELIN_ASSET_DIR}/click.wav)
add_custom_command(
  OUTPUT ${DRAVELIN_SOUND_FILES}
  COMMAND make_wav ${DRAVELIN_ASSET_DIR}
  DEPENDS make_wav
  COMMENT "Synthesising shing.wav and click.wav"
  VERBATIM)

set(DRAVELIN_SONG_FILES)
foreach(n RANGE 1 35)
  list(APPEND DRAVELIN_SONG_FILES ${DRAVELIN_ASSET_DIR}/${n}.mid)
endforeach()
add_custom_command(
  OUTPUT ${DRAVELIN_SONG_FILES}
  COMMAND make_songs ${DRAVELIN_OPENMSX_DIR} ${DRAVELIN_ASSET_DIR}
  DEPENDS make_songs ${DRAVELIN_OPENMSX_SONGS}
  COMMENT "Making the songs 1.mid to 35.mid"
  VERBATIM)

add_custom_target(dravelin_sounds DEPENDS ${DRAVELIN_SOUND_FILES} ${DRAVELIN_SONG_FILES})
list(APPEND DRAVELIN_ASSET_FILES ${DRAVELIN_SOUND_FILES} ${DRAVELIN_SONG_FILES})
list(APPEND DRAVELIN_ASSET_TARGETS dravelin_sounds)

# The sound tests read the files made here; the test program is defined
# later, so the dependency is added once the whole project has been read.
function(dravelin_sounds_test_dependency)
  if(TARGET test_sounds)
    add_dependencies(test_sounds dravelin_sounds)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL dravelin_sounds_test_dependency)

# SPDX-License-Identifier: GPL-2.0-or-later
# The shipped program ${CMAKE_BINARY_DIR}/dravelin: the normal program with
# its 39 assets packed into its internal file container by the program's own
# packaging run.
#
# Included from the top CMakeLists.txt, this file adds the build step. The
# same file, run with `cmake -P`, is that step: in the folder PACK_DIR it
# lays out the assets and a copy of the normal program named pelmora.exe,
# runs the packaging program there without a terminal, checks the container
# with the listing program and installs the result as OUTPUT.

# The 39 assets in the order of the container.
set(DRAVELIN_PACKED_NAMES pelmora.bmp shing.wav click.wav system.bmp)
foreach(n RANGE 1 35)
  list(APPEND DRAVELIN_PACKED_NAMES ${n}.mid)
endforeach()

if(CMAKE_SCRIPT_MODE_FILE)
  # ---- the packaging step itself
  foreach(v ASSET_DIR BARE PACK LIST PACK_DIR OUTPUT)
    if(NOT DEFINED ${v})
      message(FATAL_ERROR "Package.cmake: ${v} is not set")
    endif()
  endforeach()

  file(REMOVE_RECURSE ${PACK_DIR})
  file(MAKE_DIRECTORY ${PACK_DIR})
  foreach(name ${DRAVELIN_PACKED_NAMES})
    if(NOT EXISTS ${ASSET_DIR}/${name})
      message(FATAL_ERROR "Packaging the jukebox: the asset ${ASSET_DIR}/${name} is missing.")
    endif()
    file(COPY_FILE ${ASSET_DIR}/${name} ${PACK_DIR}/${name})
  endforeach()
  file(COPY_FILE ${BARE} ${PACK_DIR}/pelmora.exe)

  # No terminal: the credits box and every key wait take the default
  # answer from an empty input; no window and no sound device are needed.
  set(run_env ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy)
  execute_process(COMMAND ${run_env} ${PACK}
    WORKING_DIRECTORY ${PACK_DIR}
    INPUT_FILE /dev/null
    OUTPUT_FILE ${PACK_DIR}/packaging.log
    ERROR_FILE ${PACK_DIR}/packaging-errors.log
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    # the last lines tell what went wrong
    file(STRINGS ${PACK_DIR}/packaging-errors.log lines)
    list(LENGTH lines count)
    if(count GREATER 12)
      math(EXPR first "${count} - 12")
      list(SUBLIST lines ${first} 12 lines)
    endif()
    list(JOIN lines "\n" errors)
    message(FATAL_ERROR "Packaging the jukebox failed (exit ${rc}) in ${PACK_DIR}:\n${errors}\n"
                        "See ${PACK_DIR}/packaging.log.")
  endif()

  # Every asset must have become an archive, and the lister must walk the
  # container and meet the 39 names, last-appended first.
  set(expected)
  foreach(name ${DRAVELIN_PACKED_NAMES})
    string(REGEX REPLACE "\\.mid$" ".mdz" packed ${name})
    string(REGEX REPLACE "\\.bmp$" ".bpz" packed ${packed})
    string(REGEX REPLACE "\\.wav$" ".wvz" packed ${packed})
    if(NOT EXISTS ${PACK_DIR}/${packed})
      message(FATAL_ERROR "Packaging the jukebox: pkzip made no ${packed} in ${PACK_DIR}.\n"
                          "See ${PACK_DIR}/packaging.log and packaging-errors.log.")
    endif()
    list(PREPEND expected ${packed})
  endforeach()
  execute_process(COMMAND ${run_env} ${LIST}
    WORKING_DIRECTORY ${PACK_DIR}
    INPUT_FILE /dev/null
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE list_errors
    RESULT_VARIABLE rc)
  string(REGEX MATCHALL "[^\n]+" lines "${listing}")
  set(names)
  foreach(line ${lines})
    if(line MATCHES "^[a-z0-9_]+\\.(mdz|bpz|wvz)$")
      list(APPEND names ${line})
    endif()
  endforeach()
  if(NOT rc EQUAL 0 OR NOT names STREQUAL expected)
    message(FATAL_ERROR "Packaging the jukebox: the container of ${PACK_DIR}/pelmora.exe does not hold "
                        "the 39 assets in order (listing exit ${rc}).\nListed: ${names}\n${list_errors}")
  endif()

  # install it whole or not at all
  file(COPY_FILE ${PACK_DIR}/pelmora.exe ${OUTPUT}.part)
  file(RENAME ${OUTPUT}.part ${OUTPUT})
  message(STATUS "Packaged ${OUTPUT}")
  return()
endif()

# ---- the build step
set(DRAVELIN_PACK_DIR ${CMAKE_BINARY_DIR}/pack)
set(DRAVELIN_PACK_INPUTS)
set(DRAVELIN_PACK_MISSING)
foreach(name ${DRAVELIN_PACKED_NAMES})
  list(FIND DRAVELIN_ASSET_FILES ${DRAVELIN_ASSET_DIR}/${name} found)
  if(found LESS 0)
    list(APPEND DRAVELIN_PACK_MISSING ${name})
  endif()
  list(APPEND DRAVELIN_PACK_INPUTS ${DRAVELIN_ASSET_DIR}/${name})
endforeach()

if(DRAVELIN_PACK_MISSING)
  message(WARNING "build/dravelin is not made: no build rule makes these assets yet: ${DRAVELIN_PACK_MISSING}")
else()
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/dravelin
    COMMAND ${CMAKE_COMMAND}
      -DASSET_DIR=${DRAVELIN_ASSET_DIR}
      -DBARE=$<TARGET_FILE:dravelin-bare>
      -DPACK=$<TARGET_FILE:dravelin-pack>
      -DLIST=$<TARGET_FILE:dravelin-list>
      -DPACK_DIR=${DRAVELIN_PACK_DIR}
      -DOUTPUT=${CMAKE_BINARY_DIR}/dravelin
      -P ${CMAKE_CURRENT_LIST_FILE}
    DEPENDS ${DRAVELIN_PACK_INPUTS} dravelin-bare dravelin-pack dravelin-list pkzip ${CMAKE_CURRENT_LIST_FILE}
    COMMENT "Packaging the assets into build/dravelin"
    VERBATIM)
  add_custom_target(dravelin_package ALL DEPENDS ${CMAKE_BINARY_DIR}/dravelin)
  add_dependencies(dravelin_package dravelin_assets)
endif()

# The store tests read build/dravelin and run pkzip, so both are built first;
# the test program is defined later (tests/), hence the deferred call.
function(dravelin_package_before_tests)
  if(TARGET test_store)
    add_dependencies(test_store pkzip)
    if(TARGET dravelin_package)
      add_dependencies(test_store dravelin_package)
    endif()
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL dravelin_package_before_tests)

# SPDX-License-Identifier: GPL-2.0-or-later
# Installation of the jukebox (cmake --install, make install, the Debian
# package), ID being the application ID of data/identity:
#
#   bin/dravelin                         the starter: makes and enters the
#                                        user's playlist folder, runs the jukebox
#   bin/dravelin-pack, bin/dravelin-list links to the packaging and listing
#                                        programs, for a jukebox of one's own
#   libexec/dravelin/dravelin            the jukebox's program file
#   libexec/dravelin/tools/              for a jukebox of one's own:
#     dravelin-bare                      the program file without its assets,
#     dravelin-pack                      the packaging program, with the
#     pkzip                              pkzip it runs (found beside it),
#     dravelin-list                      the listing program
#   share/dravelin/                      the 39 default assets
#   share/applications/ID.desktop
#   share/metainfo/ID.metainfo.xml
#   share/icons/hicolor/NxN/apps/ID.png
#   share/man/man1/dravelin.1.gz         (dravelin-pack.1.gz, dravelin-list.1.gz
#                                        link to it)
#   share/doc/dravelin/                  README.md, CREDITS, LICENSE
#
# The program file carries its internal files after the end of its ELF
# image, and strip would drop them. So the installed program file is made
# from a stripped copy of the normal program, packed by the packaging run
# like build/dravelin, and installed as a plain file (install(PROGRAMS)),
# which `cmake --install --strip` leaves alone. The other programs are
# installed as targets, stripped by --strip like any program.
include(GNUInstallDirs)

# The hardening Debian gives its programs: checked string and memory calls
# (these need an optimised build, and are left to the sanitizers in sanitized
# builds) and a read-only symbol table from the start.
if(DRAVELIN_SANITIZE)
  set(DRAVELIN_FORTIFY)
else()
  set(DRAVELIN_FORTIFY $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()
foreach(t ${DRAVELIN_LIBRARIES} dravelin-bare dravelin-pack dravelin-list)
  target_compile_definitions(${t} PRIVATE ${DRAVELIN_FORTIFY})
endforeach()
foreach(t dravelin-bare dravelin-pack dravelin-list)
  target_link_options(${t} PRIVATE LINKER:-z,relro,-z,now)
endforeach()

set(DRAVELIN_ICON_SIZES 16 32 48 64 128 256)
set(DRAVELIN_PROGRAM_DIR ${CMAKE_INSTALL_LIBEXECDIR}/dravelin)

# ---- the starter, named dravelin in its own build folder
file(RELATIVE_PATH DRAVELIN_PROGRAM_RELATIVE ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_LIBEXECDIR}/dravelin/dravelin)
add_executable(dravelin-launcher ${CMAKE_SOURCE_DIR}/src/launcher/launch_posix.cpp)
target_compile_options(dravelin-launcher PRIVATE ${DRAVELIN_WARNINGS})
target_compile_definitions(dravelin-launcher PRIVATE "DRAVELIN_PROGRAM_RELATIVE=\"${DRAVELIN_PROGRAM_RELATIVE}\"")
target_compile_definitions(dravelin-launcher PRIVATE ${DRAVELIN_FORTIFY})
target_link_options(dravelin-launcher PRIVATE LINKER:-z,relro,-z,now)
target_link_libraries(dravelin-launcher PRIVATE PkgConfig::SDL2)
set_target_properties(dravelin-launcher PROPERTIES OUTPUT_NAME dravelin
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/launcher)
install(TARGETS dravelin-launcher RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# ---- the installed program file: stripped, then packed
set(DRAVELIN_DIST_DIR ${CMAKE_BINARY_DIR}/dist)
if(TARGET dravelin_package)
  if(CMAKE_STRIP)
    set(strip_step ${CMAKE_STRIP} --strip-all --remove-section=.comment
        -o ${DRAVELIN_DIST_DIR}/dravelin-bare $<TARGET_FILE:dravelin-bare>)
  else()
    message(WARNING "No strip command: the installed program file keeps its symbols.")
    set(strip_step ${CMAKE_COMMAND} -E copy $<TARGET_FILE:dravelin-bare> ${DRAVELIN_DIST_DIR}/dravelin-bare)
  endif()
  add_custom_command(
    OUTPUT ${DRAVELIN_DIST_DIR}/dravelin
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DRAVELIN_DIST_DIR}
    COMMAND ${strip_step}
    COMMAND ${CMAKE_COMMAND}
      -DASSET_DIR=${DRAVELIN_ASSET_DIR}
      -DBARE=${DRAVELIN_DIST_DIR}/dravelin-bare
      -DPACK=$<TARGET_FILE:dravelin-pack>
      -DLIST=$<TARGET_FILE:dravelin-list>
      -DPACK_DIR=${DRAVELIN_DIST_DIR}/pack
      -DOUTPUT=${DRAVELIN_DIST_DIR}/dravelin
      -P ${CMAKE_SOURCE_DIR}/cmake/Package.cmake
    DEPENDS ${DRAVELIN_PACK_INPUTS} dravelin-bare dravelin-pack dravelin-list pkzip
            ${CMAKE_SOURCE_DIR}/cmake/Package.cmake
    COMMENT "Packing the installed program file dist/dravelin"
    VERBATIM)
  add_custom_target(dravelin_dist ALL DEPENDS ${DRAVELIN_DIST_DIR}/dravelin)
  add_dependencies(dravelin_dist dravelin_assets)
  install(PROGRAMS ${DRAVELIN_DIST_DIR}/dravelin DESTINATION ${DRAVELIN_PROGRAM_DIR})
  # the default assets, for a jukebox of one's own
  install(FILES ${DRAVELIN_PACK_INPUTS} DESTINATION ${CMAKE_INSTALL_DATADIR}/dravelin)
else()
  message(WARNING "The jukebox's program file is not installed: build/dravelin is not made.")
endif()

# ---- a jukebox of one's own: the bare program file, the packaging and
# listing programs and the pkzip the packaging run finds beside its program,
# and links to the two programs among the commands
install(TARGETS dravelin-bare dravelin-pack dravelin-list pkzip RUNTIME DESTINATION ${DRAVELIN_PROGRAM_DIR}/tools)
file(RELATIVE_PATH DRAVELIN_PROGRAM_DIR_RELATIVE ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_LIBEXECDIR}/dravelin/tools)
# Installs a symbolic link NAME to TARGET in the installed folder DIR (a
# GNUInstallDirs folder: under the prefix given when installing, unless it
# is absolute), below DESTDIR.
function(dravelin_install_link dir target name)
  install(CODE "
    set(dir \"${dir}\")
    if(NOT IS_ABSOLUTE \"\${dir}\")
      set(dir \"\${CMAKE_INSTALL_PREFIX}/\${dir}\")
    endif()
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${dir}\")
    message(STATUS \"Installing: \$ENV{DESTDIR}\${dir}/${name}\")
    file(CREATE_LINK \"${target}\" \"\$ENV{DESTDIR}\${dir}/${name}\" SYMBOLIC)
  ")
endfunction()
foreach(command dravelin-pack dravelin-list)
  dravelin_install_link(${CMAKE_INSTALL_BINDIR} ${DRAVELIN_PROGRAM_DIR_RELATIVE}/${command} ${command})
endforeach()

# ---- icons, drawn by tools/make_icon from the window icon's design
set(DRAVELIN_ICON_FILES)
foreach(size ${DRAVELIN_ICON_SIZES})
  set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/${DRAVELIN_APP_ID}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
    COMMAND make_icon ${size} ${png}
    DEPENDS make_icon
    COMMENT "Drawing the ${size}x${size} icon"
    VERBATIM)
  list(APPEND DRAVELIN_ICON_FILES ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(dravelin_icons ALL DEPENDS ${DRAVELIN_ICON_FILES})

# ---- the manual page, compressed without a name or time stamp
set(DRAVELIN_MAN ${CMAKE_BINARY_DIR}/man/dravelin.1.gz)
add_custom_command(
  OUTPUT ${DRAVELIN_MAN}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/data/dravelin.1 ${CMAKE_BINARY_DIR}/man/dravelin.1
  COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/man/dravelin.1
  DEPENDS ${CMAKE_SOURCE_DIR}/data/dravelin.1
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(dravelin_man ALL DEPENDS ${DRAVELIN_MAN})
install(FILES ${DRAVELIN_MAN} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
foreach(command dravelin-pack dravelin-list)
  dravelin_install_link(${CMAKE_INSTALL_MANDIR}/man1 dravelin.1.gz ${command}.1.gz)
endforeach()

# ---- menu entry and AppStream metadata, named by the application ID and
# made from their templates with the identity's settings. The menu entry
# names the starter by its full installed path, known only when installing
# (--prefix may differ from the configured prefix).
configure_file(${CMAKE_SOURCE_DIR}/data/dravelin.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/install-data/${DRAVELIN_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/install-data/${DRAVELIN_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(CODE "
  set(bindir \"${CMAKE_INSTALL_BINDIR}\")
  if(NOT IS_ABSOLUTE \"\${bindir}\")
    set(bindir \"\${CMAKE_INSTALL_PREFIX}/\${bindir}\")
  endif()
  set(DRAVELIN_COMMAND \"\${bindir}/dravelin\")
  set(DRAVELIN_APP_ID \"${DRAVELIN_APP_ID}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/data/dravelin.desktop.in\"
                 \"${CMAKE_BINARY_DIR}/install-data/${DRAVELIN_APP_ID}.desktop\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\" TYPE FILE
       FILES \"${CMAKE_BINARY_DIR}/install-data/${DRAVELIN_APP_ID}.desktop\")
")

# ---- documentation: how to use it, the licence and the credits
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/CREDITS ${CMAKE_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

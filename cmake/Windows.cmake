# SPDX-License-Identifier: GPL-2.0-or-later
# The Windows build's own settings, cross-compiled with MinGW-w64
# (cmake/mingw-w64.cmake): the compiler's settings, the programs of the build
# machine that make sources (the boxes' font) and resources (the icon), and
# what only the Windows programs have (a desktop program's link settings,
# dravelin.exe with its assets packed in). The targets themselves are the
# ones every build makes (src/*/CMakeLists.txt), over the Windows platform
# (src/platform/win32/).

# Libraries found by name are the static ones (libz.a, not the import
# library of zlib1.dll): the programs need only Windows' own DLLs.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
find_package(ZLIB REQUIRED)
# GCC 12 warns of overlapping copies inside std::string's own operator+
# when it inlines it (a false alarm of that compiler, bug 105329)
set(DRAVELIN_WARNINGS -Wall -Wextra -Wno-restrict)
# M_PI and friends, which the C++ standard mode hides on Windows.
add_compile_definitions(_USE_MATH_DEFINES WIN32_LEAN_AND_MEAN UNICODE _UNICODE)
# the POSIX error names the program's reports use and Windows lacks
add_compile_options(-include ${CMAKE_SOURCE_DIR}/src/platform/win32/posix_names.h)
# the side the programs stand on, and its file and process service
set(DRAVELIN_PLATFORM dravelin_win32)
set(DRAVELIN_SYSTEM dravelin_win32)
option(DRAVELIN_WINDOWS_PROGRAMS "Build dravelin.exe, dravelin-pack.exe, dravelin-list.exe and pkzip.exe" ON)
set(DRAVELIN_PROGRAMS ${DRAVELIN_WINDOWS_PROGRAMS})

# Programs of the build machine that make sources of the build: built here
# with the build machine's compiler.
find_program(DRAVELIN_HOST_CXX NAMES c++ g++ NO_CMAKE_FIND_ROOT_PATH REQUIRED)
function(dravelin_host_tool name)
  set(sources ${ARGN})
  list(TRANSFORM sources PREPEND ${CMAKE_SOURCE_DIR}/)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/host/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host
    COMMAND ${DRAVELIN_HOST_CXX} -std=c++20 -O1 -I${CMAKE_SOURCE_DIR}/src ${sources} -lz
            -o ${CMAKE_BINARY_DIR}/host/${name}
    DEPENDS ${sources} ${CMAKE_SOURCE_DIR}/src/platform/formats/psf.h
    COMMENT "Building ${name} for the build machine" VERBATIM)
endfunction()

# The built-in font of the program's own boxes (src/platform/boxes/).
dravelin_host_tool(make_font tools/make_font.cpp src/platform/formats/psf.cpp)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/generated/builtin_font.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${CMAKE_BINARY_DIR}/host/make_font ${DRAVELIN_BOX_FONT} ${CMAKE_BINARY_DIR}/generated/builtin_font.cpp
  DEPENDS ${CMAKE_BINARY_DIR}/host/make_font ${DRAVELIN_BOX_FONT} VERBATIM)
add_library(dravelin_font STATIC ${CMAKE_BINARY_DIR}/generated/builtin_font.cpp)
target_include_directories(dravelin_font PRIVATE ${CMAKE_SOURCE_DIR}/src)

# The program file's icon: resource 1, one 32 by 32 image in 16 colours,
# the same picture as the window icon of the other platforms. Linked into
# each program as DRAVELIN_PROGRAM_RESOURCES.
dravelin_host_tool(make_icon tools/make_icon.cpp)
enable_language(RC)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/generated/dravelin.ico
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${CMAKE_BINARY_DIR}/host/make_icon 32 ${CMAKE_BINARY_DIR}/generated/dravelin.ico
  DEPENDS ${CMAKE_BINARY_DIR}/host/make_icon VERBATIM)
set(DRAVELIN_ICON_RC ${CMAKE_BINARY_DIR}/generated/dravelin.rc)
file(WRITE ${DRAVELIN_ICON_RC} "1 ICON \"${CMAKE_BINARY_DIR}/generated/dravelin.ico\"\n")
set_source_files_properties(${DRAVELIN_ICON_RC} PROPERTIES OBJECT_DEPENDS ${CMAKE_BINARY_DIR}/generated/dravelin.ico)
add_library(dravelin_resources OBJECT ${DRAVELIN_ICON_RC})
set(DRAVELIN_PROGRAM_RESOURCES dravelin_resources)

# What only the Windows programs have, once they are made: the jukebox is a
# desktop program (the packaging and listing runs write to the console), and
# a release program file carries no symbols (they are left out when it is
# linked, before the internal files are appended).
function(dravelin_windows_programs)
  if(NOT DRAVELIN_WINDOWS_PROGRAMS)
    return()
  endif()
  target_link_options(dravelin-bare PRIVATE -mwindows)
  foreach(program dravelin-bare dravelin-pack dravelin-list pkzip)
    target_link_options(${program} PRIVATE $<$<CONFIG:Release>:-s>)
  endforeach()

  # The shipped dravelin.exe: dravelin-bare.exe with the 39 assets packed
  # into its internal file container by the program's own packaging code.
  # The container is the same on every system, so the packaging program of
  # a Linux build of the same sources packs the Windows program file, with
  # that build's assets (`make windows` makes the Linux build first).
  # Without one, dravelin-pack.exe can be run in a folder holding the
  # assets, pkzip.exe and dravelin-bare.exe renamed pelmora.exe, as on
  # Windows itself.
  if(NOT DRAVELIN_NATIVE_BUILD)
    return()
  endif()
  # the assets Package.cmake packs
  set(pack_inputs)
  foreach(name pelmora.bmp shing.wav click.wav system.bmp)
    list(APPEND pack_inputs ${DRAVELIN_NATIVE_BUILD}/assets/${name})
  endforeach()
  foreach(n RANGE 1 35)
    list(APPEND pack_inputs ${DRAVELIN_NATIVE_BUILD}/assets/${n}.mid)
  endforeach()
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/dravelin.exe
    COMMAND ${CMAKE_COMMAND}
      -DASSET_DIR=${DRAVELIN_NATIVE_BUILD}/assets
      -DBARE=$<TARGET_FILE:dravelin-bare>
      -DPACK=${DRAVELIN_NATIVE_BUILD}/dravelin-pack
      -DLIST=${DRAVELIN_NATIVE_BUILD}/dravelin-list
      -DPACK_DIR=${CMAKE_BINARY_DIR}/pack
      -DOUTPUT=${CMAKE_BINARY_DIR}/dravelin.exe
      -P ${CMAKE_SOURCE_DIR}/cmake/Package.cmake
    DEPENDS dravelin-bare ${pack_inputs} ${DRAVELIN_NATIVE_BUILD}/dravelin-pack ${DRAVELIN_NATIVE_BUILD}/dravelin-list
            ${CMAKE_SOURCE_DIR}/cmake/Package.cmake
    COMMENT "Packaging the assets into dravelin.exe"
    VERBATIM)
  add_custom_target(dravelin_package ALL DEPENDS ${CMAKE_BINARY_DIR}/dravelin.exe)
endfunction()
set(DRAVELIN_NATIVE_BUILD "" CACHE PATH "A Linux build of the same sources, whose assets and packaging program pack dravelin.exe")

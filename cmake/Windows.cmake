# The Windows build, cross-compiled with MinGW-w64 (cmake/mingw-w64.cmake):
# the Windows platform over the Windows API alone, the jukebox's programs on
# it (dravelin.exe with its assets packed in, dravelin-pack.exe,
# dravelin-list.exe and the project's pkzip.exe) and the test program for
# Wine.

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

# The font of the program's own boxes, made from a console font.
set(DRAVELIN_BOX_FONT /usr/share/consolefonts/Lat15-VGA16.psf.gz CACHE FILEPATH "Console font built into the boxes")
dravelin_host_tool(make_font tools/make_font.cpp src/platform/formats/psf.cpp)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/generated/builtin_font.cpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${CMAKE_BINARY_DIR}/host/make_font ${DRAVELIN_BOX_FONT} ${CMAKE_BINARY_DIR}/generated/builtin_font.cpp
  DEPENDS ${CMAKE_BINARY_DIR}/host/make_font ${DRAVELIN_BOX_FONT} VERBATIM)

# The program file's icon: resource 1, one 32 by 32 image in 16 colours,
# the same picture as the window icon of the other platforms.
dravelin_host_tool(make_icon tools/make_icon.cpp)
enable_language(RC)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/generated/dravelin.ico
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${CMAKE_BINARY_DIR}/host/make_icon 32 ${CMAKE_BINARY_DIR}/generated/dravelin.ico
  DEPENDS ${CMAKE_BINARY_DIR}/host/make_icon VERBATIM)
set(DRAVELIN_ICON_RC ${CMAKE_BINARY_DIR}/generated/dravelin.rc)
file(WRITE ${DRAVELIN_ICON_RC} "1 ICON \"${CMAKE_BINARY_DIR}/generated/dravelin.ico\"\n")
set_source_files_properties(${DRAVELIN_ICON_RC} PROPERTIES OBJECT_DEPENDS ${CMAKE_BINARY_DIR}/generated/dravelin.ico)

# The Windows platform and the platform-neutral parts it draws with (the
# platform in use is kept by win32_seam.cpp in place of platform.cpp, which
# asks a POSIX system for the program file).
file(GLOB DRAVELIN_WIN32_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/win32/*.cpp)
add_library(dravelin_win32 STATIC
  ${DRAVELIN_WIN32_SOURCES}
  ${CMAKE_SOURCE_DIR}/src/platform/platform.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/keyqueue.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/surface.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/boxes/credits_box.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/formats/psf.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/boxes/terminal.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/song_device.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/formats/smf.cpp
  ${CMAKE_BINARY_DIR}/generated/builtin_font.cpp)
target_include_directories(dravelin_win32 PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_options(dravelin_win32 PRIVATE ${DRAVELIN_WARNINGS})
# winmm is not linked: the multimedia system is looked up at run time
target_link_libraries(dravelin_win32 PUBLIC ZLIB::ZLIB user32 gdi32 shell32)

# The test program that Wine runs (tests/windows/).
file(GLOB DRAVELIN_PROBE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/windows/probe/*.cpp)
list(FILTER DRAVELIN_PROBE_SOURCES EXCLUDE REGEX ".*/expected_frame\\.cpp$")
add_executable(win_probe ${DRAVELIN_PROBE_SOURCES} ${DRAVELIN_ICON_RC})
target_compile_options(win_probe PRIVATE ${DRAVELIN_WARNINGS})
target_link_libraries(win_probe PRIVATE dravelin_win32)
set_target_properties(win_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The three programs and the project's pkzip command.
option(DRAVELIN_WINDOWS_PROGRAMS "Build dravelin.exe, dravelin-pack.exe, dravelin-list.exe and pkzip.exe" ON)
if(DRAVELIN_WINDOWS_PROGRAMS)
  # the program's own code, as in the Linux build; the platform below it is
  # the Windows one (dravelin_win32) in place of POSIX, SDL and FluidSynth
  set(program_sources)
  foreach(folder core ui playlist store media screen text state)
    file(GLOB folder_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
    list(APPEND program_sources ${folder_sources})
  endforeach()
  list(FILTER program_sources EXCLUDE REGEX ".*/src/core/main\\.cpp$")
  add_library(dravelin_winlib OBJECT ${program_sources})
  target_include_directories(dravelin_winlib PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(dravelin_winlib PRIVATE ${DRAVELIN_WARNINGS})
  target_link_libraries(dravelin_winlib PUBLIC dravelin_win32)
  function(dravelin_windows_program name maketype)
    add_executable(${name} ${CMAKE_SOURCE_DIR}/src/core/main.cpp ${DRAVELIN_ICON_RC})
    target_compile_options(${name} PRIVATE ${DRAVELIN_WARNINGS})
    target_compile_definitions(${name} PRIVATE
      DRAVELIN_MAKETYPE=${maketype}
      "DRAVELIN_AUTHOR_NAME=\"${DRAVELIN_AUTHOR_NAME}\""
      "DRAVELIN_AUTHOR_CONTACT=\"${DRAVELIN_AUTHOR_CONTACT}\""
      "DRAVELIN_AUTHOR_CLOSING=\"${DRAVELIN_AUTHOR_CLOSING}\""
      "DRAVELIN_AUTHOR_WEB=\"${DRAVELIN_AUTHOR_WEB}\"")
    target_link_libraries(${name} PRIVATE dravelin_winlib)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  endfunction()
  # the jukebox is a desktop program; the packaging and listing runs write
  # to the console
  dravelin_windows_program(dravelin-bare 0)
  target_link_options(dravelin-bare PRIVATE -mwindows)
  dravelin_windows_program(dravelin-pack 1)
  dravelin_windows_program(dravelin-list 2)
  add_executable(pkzip ${CMAKE_SOURCE_DIR}/tools/pkzip.cpp ${CMAKE_SOURCE_DIR}/src/store/zipfile.cpp
                 ${CMAKE_SOURCE_DIR}/src/store/storefiles.cpp)
  target_include_directories(pkzip PRIVATE ${CMAKE_SOURCE_DIR}/tools ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(pkzip PRIVATE dravelin_win32)
  set_target_properties(pkzip PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  # A release program file carries no symbols: they are left out when it is
  # linked, before the internal files are appended.
  foreach(program dravelin-bare dravelin-pack dravelin-list pkzip)
    target_link_options(${program} PRIVATE $<$<CONFIG:Release>:-s>)
  endforeach()
endif()

# The shipped dravelin.exe: dravelin-bare.exe with the 39 assets packed into
# its internal file container by the program's own packaging code. The
# container is the same on every system, so the packaging program of a
# Linux build of the same sources packs the Windows program file, with that
# build's assets (`make windows` makes the Linux build first). Without one,
# dravelin-pack.exe can be run in a folder holding the assets, pkzip.exe and
# dravelin-bare.exe renamed pelmora.exe, as on Windows itself.
set(DRAVELIN_NATIVE_BUILD "" CACHE PATH "A Linux build of the same sources, whose assets and packaging program pack dravelin.exe")
if(DRAVELIN_WINDOWS_PROGRAMS AND DRAVELIN_NATIVE_BUILD)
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
endif()

# The headless test programs for Wine (tests/CMakeLists.txt,
# tests/windows/wine_unit.sh): the program's own code over the headless twin
# and this build's file service.
if(DRAVELIN_TESTS)
  if(NOT DRAVELIN_WINDOWS_PROGRAMS)
    message(FATAL_ERROR "DRAVELIN_TESTS needs DRAVELIN_WINDOWS_PROGRAMS: the tests link the program's own code")
  endif()
  add_subdirectory(tests)
endif()

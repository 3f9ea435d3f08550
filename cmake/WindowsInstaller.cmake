# SPDX-License-Identifier: GPL-2.0-or-later
# The installed layout on Windows. The installed jukebox's starter,
# dravelin-start.exe (src/launcher/launch_win32.cpp), which gives it a
# playlist folder of the user's own, is built with the programs. The
# installer, build-win/dravelin-3.0-setup.exe, is made with NSIS's makensis
# from packaging/windows/dravelin.nsi (`make windows-installer`, the target
# dravelin_installer); it is not part of the default build.
if(NOT DRAVELIN_WINDOWS_PROGRAMS)
  return()
endif()
add_executable(dravelin-start ${CMAKE_SOURCE_DIR}/src/launcher/launch_win32.cpp)
target_compile_options(dravelin-start PRIVATE ${DRAVELIN_WARNINGS})
target_link_options(dravelin-start PRIVATE -mwindows $<$<CONFIG:Release>:-s>)
target_link_libraries(dravelin-start PRIVATE shell32 user32)
set_target_properties(dravelin-start PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
dravelin_windows_resources(dravelin-start dravelin-start.exe "Dravelin Jukebox starter")

find_program(DRAVELIN_MAKENSIS makensis NO_CMAKE_FIND_ROOT_PATH)
if(DRAVELIN_MAKENSIS AND TARGET dravelin_package)
  set(setup ${CMAKE_BINARY_DIR}/dravelin-3.0-setup.exe)
  set(script ${CMAKE_SOURCE_DIR}/packaging/windows/dravelin.nsi)
  add_custom_command(OUTPUT ${setup}
    # the size the list of installed programs shows, in KiB
    COMMAND ${CMAKE_COMMAND} "-DFILES=${CMAKE_BINARY_DIR}/dravelin.exe;$<TARGET_FILE:dravelin-start>"
            -DOUT=${CMAKE_BINARY_DIR}/installer-size.nsh
            -P ${CMAKE_SOURCE_DIR}/cmake/WindowsInstallerSize.cmake
    COMMAND ${DRAVELIN_MAKENSIS} -V2 -INPUTCHARSET UTF8
      -DOUTFILE=${setup}
      -DPROGRAM=${CMAKE_BINARY_DIR}/dravelin.exe
      -DSTARTER=$<TARGET_FILE:dravelin-start>
      -DICON=${CMAKE_BINARY_DIR}/generated/dravelin.ico
      -DLICENSE_FILE=${CMAKE_SOURCE_DIR}/LICENSE
      -DCREDITS_FILE=${CMAKE_SOURCE_DIR}/CREDITS
      -DPUBLISHER=${DRAVELIN_AUTHOR_NAME}
      -DWEB=${DRAVELIN_AUTHOR_WEB}
      -DSIZE_FILE=${CMAKE_BINARY_DIR}/installer-size.nsh
      ${script}
    DEPENDS dravelin_package dravelin-start ${CMAKE_BINARY_DIR}/dravelin.exe $<TARGET_FILE:dravelin-start> ${script} ${CMAKE_BINARY_DIR}/generated/dravelin.ico
            ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/CREDITS ${CMAKE_SOURCE_DIR}/cmake/WindowsInstallerSize.cmake
    COMMENT "Making the installer dravelin-3.0-setup.exe"
    VERBATIM)
  add_custom_target(dravelin_installer DEPENDS ${setup})
endif()

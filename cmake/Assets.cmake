# SPDX-License-Identifier: GPL-2.0-or-later
# The 39 run-time assets, made by the build into ${DRAVELIN_ASSET_DIR}:
# pelmora.bmp, shing.wav, click.wav, system.bmp and 1.mid to 35.mid.
set(DRAVELIN_ASSET_DIR ${CMAKE_BINARY_DIR}/assets)
file(MAKE_DIRECTORY ${DRAVELIN_ASSET_DIR})

# Each include adds its files to DRAVELIN_ASSET_FILES and a target of its own.
set(DRAVELIN_ASSET_FILES)
set(DRAVELIN_ASSET_TARGETS)
include(${CMAKE_CURRENT_LIST_DIR}/AssetsPictures.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/AssetsSounds.cmake OPTIONAL)

add_custom_target(dravelin_assets ALL DEPENDS ${DRAVELIN_ASSET_FILES})
if(DRAVELIN_ASSET_TARGETS)
  add_dependencies(dravelin_assets ${DRAVELIN_ASSET_TARGETS})
endif()

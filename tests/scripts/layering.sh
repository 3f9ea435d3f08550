#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The build keeps each piece of code on its side of the platform seam, by
# folder (ARCHITECTURE.md):
#  - the program's own code includes, of the platform, only the seam's
#    interfaces: headers straight in src/platform/, never one in a side's
#    folder, and of those only the ones the seam names for it;
#  - nothing under src/platform/ includes the program's own code;
#  - a side includes, besides the seam and the shared pieces (formats/,
#    boxes/), only the sides it is built on;
#  - the program's library calls nothing of SDL or FluidSynth;
#  - the shipped programs carry no part of the headless twin.
set -u
build=$1 src=$2
fail=0

program_folders="core ui playlist store media screen text state"
seam='platform/(platform|surface|files|files_system|keyqueue|song_device)\.h'
for folder in $program_folders; do
  while IFS= read -r line; do
    echo "a side's header in the program's own code: $line"
    fail=1
  done < <(grep -rnE '#include "platform/[^"]*/' "$src/src/$folder")
  while IFS= read -r line; do
    echo "not a seam interface: $line"
    fail=1
  done < <(grep -rnE '#include "platform/[^/"]*"' "$src/src/$folder" | grep -vE "\"$seam\"")
  while IFS= read -r line; do
    echo "system header in the program's own code: $line"
    fail=1
  done < <(grep -rnE '#include <(SDL|fluidsynth|windows)' "$src/src/$folder")
done

program_includes="\"($(echo "$program_folders" | tr ' ' '|'))/"
while IFS= read -r line; do
  echo "the platform includes the program's own code: $line"
  fail=1
done < <(grep -rnE "#include $program_includes" "$src/src/platform")

# side: the folders of src/platform/ it may include besides its own
declare -A built_on=(
  [formats]=""
  [boxes]="formats"
  [posix]=""
  [sdl]="posix boxes formats"
  [fluidsynth]="sdl formats"
  [desktop]="sdl fluidsynth posix"
  [headless]="formats"
  [win32]="boxes formats"
)
for side in "${!built_on[@]}"; do
  [ -d "$src/src/platform/$side" ] || { echo "no side $side in src/platform"; fail=1; continue; }
  allowed="$side ${built_on[$side]}"
  while IFS= read -r line; do
    folder=$(echo "$line" | sed -E 's|.*#include "platform/([^/"]*)/.*|\1|')
    case " $allowed " in
      *" $folder "*) ;;
      *) echo "$side includes $folder, which it is not built on: $line"; fail=1 ;;
    esac
  done < <(grep -rnE '#include "platform/[^/"]*/' "$src/src/platform/$side")
done
for dir in "$src"/src/platform/*/; do
  side=$(basename "$dir")
  [ -n "${built_on[$side]+set}" ] || { echo "src/platform/$side is a side this check does not know"; fail=1; }
done
# the seam itself includes no side
while IFS= read -r line; do
  echo "the seam includes a side: $line"
  fail=1
done < <(grep -nE '#include "platform/[^/"]*/' "$src"/src/platform/*.h "$src"/src/platform/*.cpp)

lib="$build/libdravelin_program.a"
[ -f "$lib" ] || { echo "no $lib"; exit 1; }
calls=$(nm -u "$lib" | grep -E ' U (SDL_|fluid_|new_fluid_|delete_fluid_)' | sort -u)
if [ -n "$calls" ]; then
  echo "the program's own code calls the platform's libraries directly:"
  echo "$calls"
  fail=1
fi

for program in dravelin-bare dravelin-pack dravelin-list; do
  [ -x "$build/$program" ] || { echo "no $build/$program"; fail=1; continue; }
  twin=$(nm -C "$build/$program" | grep -E 'Headless(Platform|Songs)' | head -3)
  if [ -n "$twin" ]; then
    echo "$program carries the headless twin:"
    echo "$twin"
    fail=1
  fi
  # and it does use the desktop platform
  nm -C "$build/$program" | grep -q 'make_sdl_platform' || { echo "$program has no desktop platform"; fail=1; }
done
exit $fail

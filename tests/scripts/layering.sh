#!/bin/bash
# The build keeps each piece of code on its side of the platform seam:
#  - the program's own code includes, of the platform, only the seam's
#    interfaces;
#  - its library calls nothing of SDL or FluidSynth;
#  - the shipped programs carry no part of the headless twin.
set -u
build=$1 src=$2
fail=0

seam='platform/(platform|surface|files|files_system|keyqueue|song_device)\.h'
for folder in core ui playlist store media screen text state; do
  while IFS= read -r line; do
    echo "not a seam interface: $line"
    fail=1
  done < <(grep -rnE '#include "platform/' "$src/src/$folder" | grep -vE "\"$seam\"")
  while IFS= read -r line; do
    echo "system header in the program's own code: $line"
    fail=1
  done < <(grep -rnE '#include <(SDL|fluidsynth|windows)' "$src/src/$folder")
done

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

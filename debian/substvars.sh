#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Prints the package's substitution variables that dh_shlibdeps cannot find:
#   fluidsynth:Depends   the dependency that the shlibs entry of FluidSynth's
#                        library package gives for the library the build
#                        loads at run time (CMake's DRAVELIN_FLUIDSYNTH_SONAME)
#   dravelin:Built-Using the source packages, with their versions, whose
#                        songs and console fonts the assets are made from
#
#   sh debian/substvars.sh CMAKE_CACHE
set -eu

fail() { echo "substvars: $*" >&2; exit 1; }
[ $# = 1 ] || fail "usage: sh debian/substvars.sh CMAKE_CACHE"

soname=$(sed -n 's/^DRAVELIN_FLUIDSYNTH_SONAME:[A-Z]*=//p' "$1")
[ -n "$soname" ] || fail "$1 names no FluidSynth library"
# libfluidsynth.so.3 is the shlibs entry "libfluidsynth 3 DEPENDENCY"
depends=$(cat /var/lib/dpkg/info/*.shlibs 2>/dev/null |
    awk -v lib="${soname%.so.*}" -v ver="${soname##*.so.}" \
        '$1 == lib && $2 == ver { $1 = ""; $2 = ""; sub(/^ +/, ""); print; exit }')
[ -n "$depends" ] || fail "no installed package's shlibs entry names $soname"
echo "fluidsynth:Depends=$depends"

built_using=$(dpkg-query -W -f '${source:Package} (= ${source:Version}), ' openttd-openmsx console-setup-linux) ||
    fail "openttd-openmsx and console-setup-linux are not installed"
echo "dravelin:Built-Using=${built_using%, }"

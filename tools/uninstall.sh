#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# The list of what `make install` installed, and `make uninstall`.
#
#   uninstall.sh --record MANIFEST LIST
#       writes LIST from CMake's install_manifest.txt: the paths of the
#       files and links installed, one a line. CMake names them without
#       DESTDIR; LIST names them where they are, below $DESTDIR.
#   uninstall.sh LIST
#       removes the files and links that LIST names, and the jukebox's own
#       folders left empty (those named dravelin and the folders straight
#       inside them, such as libexec/dravelin/tools), then LIST itself.
#       Other folders, shared with other programs, stay.
set -e
if [ "${1:-}" = --record ]; then
  [ $# = 3 ] || { echo "usage: uninstall.sh --record MANIFEST LIST" >&2; exit 2; }
  while IFS= read -r path || [ -n "$path" ]; do
    printf '%s%s\n' "${DESTDIR:-}" "$path"
  done <"$2" >"$3.new"
  mv -f -- "$3.new" "$3"
  exit 0
fi
list=${1:?usage: uninstall.sh LIST}
if [ ! -f "$list" ]; then
  echo "make uninstall: nothing to remove: $list is missing (make install writes it)" >&2
  exit 1
fi
removed=0
while IFS= read -r path || [ -n "$path" ]; do
  case $path in
    /*) ;;
    *) echo "make uninstall: skipping a line that is not an absolute path: $path" >&2; continue ;;
  esac
  if [ -f "$path" ] || [ -L "$path" ]; then
    rm -f -- "$path"
    removed=$((removed + 1))
    dir=$(dirname -- "$path")
    while { [ "$(basename -- "$dir")" = dravelin ] || [ "$(basename -- "$(dirname -- "$dir")")" = dravelin ]; } &&
      rmdir -- "$dir" 2>/dev/null; do
      dir=$(dirname -- "$dir")
    done
  fi
done <"$list"
rm -f -- "$list"
echo "make uninstall: removed $removed files"

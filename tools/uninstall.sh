#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Removes what `make install` installed: the files named in the manifest that
# install saved (one absolute path a line, DESTDIR included), and the
# jukebox's own folders (named dravelin) that are left empty. Other folders,
# shared with other programs, stay.
# Usage: uninstall.sh MANIFEST
set -e
manifest=${1:?usage: uninstall.sh MANIFEST}
if [ ! -f "$manifest" ]; then
  echo "make uninstall: nothing to remove: $manifest is missing (make install writes it)" >&2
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
    if [ "$(basename -- "$dir")" = dravelin ]; then rmdir -- "$dir" 2>/dev/null || true; fi
  fi
done < "$manifest"
rm -f -- "$manifest"
echo "make uninstall: removed $removed files"

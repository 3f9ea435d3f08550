# SPDX-License-Identifier: GPL-2.0-or-later
# Writes OUT, an NSIS include defining SIZE_KB: the size of the installed
# programs FILES in KiB, rounded up (cmake -P, from WindowsInstaller.cmake).
set(bytes 0)
foreach(file ${FILES})
  file(SIZE ${file} size)
  math(EXPR bytes "${bytes} + ${size}")
endforeach()
math(EXPR kb "(${bytes} + 1023) / 1024")
file(WRITE ${OUT} "!define SIZE_KB ${kb}\n")

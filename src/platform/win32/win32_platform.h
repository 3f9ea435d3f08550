// The Windows platform: the program's window, timer, input, pointer, boxes
// and shell services over the Windows API alone (USER, GDI, KERNEL, SHELL).
#pragma once

#include <string>

#include "platform/platform.h"


namespace win32 {

// A Windows ANSI text (code page 1252, the program's own character set) as
// UTF-16, for the wide calls of the Windows API; bytes the code page leaves
// undefined become U+FFFD.
std::wstring wide_of_ansi(const std::string& ansi);

}  // namespace win32

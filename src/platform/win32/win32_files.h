// SPDX-License-Identifier: GPL-2.0-or-later
// File names and texts on Windows. The program's file names are UTF-8, as
// on the other systems; the wide calls of the Windows API take them, and
// the program's texts, as UTF-16.
#pragma once

#include <string>

namespace win32 {

// A file name as UTF-16. A name that is no valid UTF-8 is taken as Windows
// ANSI (code page 1252, the program's own character set).
std::wstring wide_of_name(const std::string& name);
// A UTF-16 name from the system as UTF-8.
std::string name_of_wide(const std::wstring& name);
// A Windows ANSI text (code page 1252, the program's own character set) as
// UTF-16, for the wide calls of the Windows API; bytes the code page leaves
// undefined become U+FFFD.
std::wstring wide_of_ansi(const std::string& ansi);

}  // namespace win32

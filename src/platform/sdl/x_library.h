// SPDX-License-Identifier: GPL-2.0-or-later
// The X library, taken from the process where SDL's X11 driver loaded it:
// the program is not linked with it.
#pragma once

#include <dlfcn.h>

namespace sdl {

// The X library's function of that name, or null where it is not loaded.
template <class F>
F x_function(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_DEFAULT, name));
}

}  // namespace sdl

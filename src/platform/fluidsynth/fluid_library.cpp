// SPDX-License-Identifier: GPL-2.0-or-later
// FluidSynth's functions, looked up in its library when the song device's
// loader thread first needs them (fluid_library.h).
#include "platform/fluidsynth/fluid_library.h"

#include <dlfcn.h>

#include <mutex>
#include <type_traits>

#ifndef DRAVELIN_FLUIDSYNTH_LIBRARY
#error "the build names FluidSynth's library file in DRAVELIN_FLUIDSYNTH_LIBRARY"
#endif

namespace fluid {

const char* const kLibraryFile = DRAVELIN_FLUIDSYNTH_LIBRARY;
Library fl;

bool load(const char* file, Library& into, std::string& error) {
    into = Library();
    void* lib = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* why = ::dlerror();
        error = why ? why : std::string(file) + ": cannot be loaded";
        return false;
    }
    Library got;
    const char* missing = nullptr;
    auto find = [&](auto& member, const char* symbol) {
        member = reinterpret_cast<std::remove_reference_t<decltype(member)>>(::dlsym(lib, symbol));
        if (!member && !missing) missing = symbol;
    };
#define DRAVELIN_FLUID_FIND(name) find(got.name, "fluid_" #name);
#define DRAVELIN_FLUID_FIND_NEW(name) find(got.new_##name, "new_fluid_" #name);
#define DRAVELIN_FLUID_FIND_DELETE(name) find(got.delete_##name, "delete_fluid_" #name);
    DRAVELIN_FLUID_FUNCTIONS(DRAVELIN_FLUID_FIND, DRAVELIN_FLUID_FIND_NEW, DRAVELIN_FLUID_FIND_DELETE)
#undef DRAVELIN_FLUID_FIND
#undef DRAVELIN_FLUID_FIND_NEW
#undef DRAVELIN_FLUID_FIND_DELETE
    if (missing) {
        error = std::string(file) + " has no function " + missing + " (another FluidSynth than the one built with?)";
        ::dlclose(lib);
        return false;
    }
    into = got;
    return true;
}

bool load_once(std::string& error) {
    static std::once_flag once;
    static bool loaded = false;
    static std::string why;
    std::call_once(once, [] { loaded = load(kLibraryFile, fl, why); });
    error = why;
    return loaded;
}

}  // namespace fluid

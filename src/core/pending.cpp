// TEMPORARY during development: weak placeholders for procedures whose real
// code is still being written; each real definition replaces its placeholder.
// This file must be deleted before anything lands.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#define PENDING(sig)                                                  \
    __attribute__((weak)) sig {                                       \
        std::fprintf(stderr, "not built yet: %s\n", __func__);        \
        std::abort();                                                 \
    }

PENDING(void LOADINTERNAL(std::string))
PENDING(void LISTINTERNAL())
PENDING(void UNZIP(std::string))
PENDING(void WIPE(std::string))
PENDING(void BATCHZIP(std::string))
PENDING(void BATCHSAVEINTERNAL())
PENDING(void MYSHELL(std::string))
PENDING(void SAVEINTERNAL(std::string))
PENDING(void PLAYMID(std::string))
PENDING(void STOPMID())
PENDING(void PLAYWAV(std::string))
PENDING(void LOADBMP(std::string))
__attribute__((weak)) void MEDIA_INIT() {}
__attribute__((weak)) void MEDIA_SHUTDOWN() {}
__attribute__((weak)) std::string MCISEND(const std::string&) { return ""; }
PENDING(void SNDPLAYSOUND(const std::string&))
PENDING(bool LOADPICTURE(const std::string&))
__attribute__((weak)) std::vector<std::string>* MCILOG = nullptr;

// SPDX-License-Identifier: GPL-2.0-or-later
// The program's entry point. The same source makes the normal program, the
// packaging program and the listing program; the build sets the run mode.
#include "core/core.h"
#include "state/globals.h"
#include "platform/platform.h"

#ifndef DRAVELIN_MAKETYPE
#define DRAVELIN_MAKETYPE 0
#endif

const int32_t MAKETYPE = DRAVELIN_MAKETYPE;
const char* const core::author_name = DRAVELIN_AUTHOR_NAME;
const char* const core::author_contact = DRAVELIN_AUTHOR_CONTACT;
const char* const core::author_closing = DRAVELIN_AUTHOR_CLOSING;
const char* const core::author_web = DRAVELIN_AUTHOR_WEB;

int main() {
    core::reset_globals();
    platform::set_current(make_platform(MAKETYPE != 0));
    core::entry();
    return 0;
}

// SPDX-License-Identifier: GPL-2.0-or-later
// The build settings of the test programs: a normal run with the default
// author settings.
#include "state/globals.h"

const int32_t MAKETYPE = 0;
const char* const core::author_name = "Test Author";
const char* const core::author_contact = "test@example.org";
const char* const core::author_closing = "Made for the tests";
const char* const core::author_web = "https://example.org/test";

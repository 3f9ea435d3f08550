// SPDX-License-Identifier: GPL-2.0-or-later
// POSIX error names that the Windows C library does not give, for the
// program's own reports (store::reason). Windows never sets them; they only
// keep those reports in one piece on both systems.
#pragma once

#include <errno.h>

#ifndef EDQUOT
#define EDQUOT 200  // no disk quotas here: far from every number the C library uses
#endif
